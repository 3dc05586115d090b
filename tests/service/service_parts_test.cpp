// The service's small parts on their own: amounts, the accounts file, digest nonces, SDP and SIP
// text handling.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service/account_store.h"
#include "service/digest_auth.h"
#include "service/money.h"
#include "service/session_description.h"
#include "service/sip_text.h"

namespace tellaro::service {
namespace {

// Amounts with at most two decimals parse into cents, and formatting drops trailing zeros, so
// "12.50" becomes 1250 and then "12.5". The rejected texts have three decimals, a sign, nothing at
// all, a dangling or leading point, trailing letters, or a value beyond the range of int64 cents.
TEST(Money, ParsesAndFormatsAmounts) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
    const char* formatted;
  };
  const Case cases[] = {
      {"12.5", 1250, "12.5"}, {"12.50", 1250, "12.5"}, {"3", 300, "3"}, {"0.07", 7, "0.07"},
      {"0", 0, "0"},          {"1.234", {}, ""},       {"-1", {}, ""},  {"", {}, ""},
      {"1.", {}, ""},         {".5", {}, ""},          {"12a", {}, ""}, {"99999999999999999999", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseAmount(c.text), c.cents);
    // Formatting is only checked for texts that parse.
    if (c.cents) {
      EXPECT_EQ(FormatAmount(*c.cents), c.formatted);
    }
  }
}

// Every started minute is charged, with at least one minute: 0 s gives 1, 60 gives 1, 61 gives 2
// and 3600 gives 60.
TEST(Money, ChargesEveryStartedMinute) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},   {1, 1},   {59, 1},  {60, 1},   {61, 2},
                                                         {119, 2}, {120, 2}, {121, 3}, {3600, 60}};
  for (const auto& [seconds, minutes] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(StartedMinutes(seconds), minutes);
  }
}

class AccountStoreTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a mutable string. Each test gets
  // a fresh folder, and TearDown removes it with all its contents.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-accounts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(AccountStoreTest, SavesPrivatelyAndReadsBack) {
  // The "data" subfolder does not exist yet, so Save must create it. The checks below expect that
  // folder at 0700 and the file at 0600.
  const auto file = folder_ / "data" / "accounts";
  AccountStore store(file);
  std::string error;
  ASSERT_TRUE(store.Put({"1001", "pa$$word", 1250, false}, error)) << error;
  ASSERT_TRUE(store.Put({"bob", "x", 0, true}, error)) << error;
  ASSERT_TRUE(store.Save(error)) << error;

  // Masking with 0777 keeps only the permission bits of st_mode.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second store reading the same file proves the round trip, including a password containing
  // '$' and both values of the challenge flag.
  AccountStore again(file);
  ASSERT_TRUE(again.Load(error)) << error;
  ASSERT_EQ(again.accounts().size(), 2u);
  EXPECT_EQ(again.Find("1001")->password, "pa$$word");
  EXPECT_EQ(again.Find("1001")->balance_cents, 1250);
  EXPECT_FALSE(again.Find("1001")->challenge_balance);
  EXPECT_TRUE(again.Find("bob")->challenge_balance);
}

TEST_F(AccountStoreTest, SkipsBadLinesAndKeepsGoodOnes) {
  const auto file = folder_ / "accounts";
  // Only two lines survive. "good" keeps its first password "pw", so its later duplicate is
  // dropped. The CRLF line loses its '\r', and its balance of 2 becomes 200 cents. The comment,
  // the blank line, the missing balance, the name with a space, the unknown fourth field and the
  // 40-character password are all skipped.
  std::ofstream(file) << "# comment\n\ngood\tpw\t1.5\nno-balance\tpw\nbad name\tpw\t1\n"
                         "flag\tpw\t1\tunknown\ngood\tdup\t2\nlong\t" +
                             std::string(40, 'p') +
                             "\t1\n"
                             "crlf\tpw\t2\r\n";
  AccountStore store(file);
  std::string error;
  ASSERT_TRUE(store.Load(error)) << error;
  ASSERT_EQ(store.accounts().size(), 2u);
  EXPECT_EQ(store.Find("good")->password, "pw");
  EXPECT_EQ(store.Find("crlf")->balance_cents, 200);
}

// Names and passwords must each be 1 to 31 characters; a name may not contain a space and a
// password may not contain a tab. The 32-character cases fail, while 31 characters pass.
TEST_F(AccountStoreTest, RefusesNamesAndPasswordsTheWireCannotCarry) {
  AccountStore store(folder_ / "accounts");
  std::string error;
  EXPECT_FALSE(store.Put({"", "pw", 0, false}, error));
  EXPECT_FALSE(store.Put({std::string(32, 'n'), "pw", 0, false}, error));
  EXPECT_FALSE(store.Put({"a b", "pw", 0, false}, error));
  EXPECT_FALSE(store.Put({"ok", "", 0, false}, error));
  EXPECT_FALSE(store.Put({"ok", "tab\there", 0, false}, error));
  EXPECT_FALSE(store.Put({"ok", std::string(32, 'p'), 0, false}, error));
  EXPECT_TRUE(store.Put({std::string(31, 'n'), std::string(31, 'p'), 0, false}, error));
}

// Returns the lowercase hex MD5 of `text`. The buffer holds two characters per digest byte plus
// the terminator.
std::string md5_hex(const std::string& text) {
  std::uint8_t digest[MD5_SIZE];
  md5(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), digest);
  char hex[2 * MD5_SIZE + 1];
  re_snprintf(hex, sizeof hex, "%w", digest, sizeof digest);
  return hex;
}

std::string nonce_of(const std::string& challenge) {
  // The + 7 skips past the seven characters of `nonce="`, and the nonce ends at the next quote.
  const std::size_t start = challenge.find("nonce=\"") + 7;
  return challenge.substr(start, challenge.find('"', start) - start);
}

// Whether REGISTER answered for `nonce` with `password` passes; the message goes through libre's parser.
DigestAuth::Verdict answer(DigestAuth& auth, const std::string& nonce, const std::string& password) {
  const std::string uri = "sip:127.0.0.1";
  // Builds a digest answer without qop: MD5(HA1:nonce:HA2), where HA1 = MD5(ann:tellaro:password)
  // and HA2 = MD5(REGISTER:uri). This matches the realm given to DigestAuth and the user passed to
  // Check.
  const std::string response =
      md5_hex(md5_hex("ann:tellaro:" + password) + ":" + nonce + ":" + md5_hex("REGISTER:" + uri));
  const std::string text = "REGISTER " + uri +
                           " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKa\r\n"
                           "From: <sip:ann@127.0.0.1>;tag=1\r\nTo: <sip:ann@127.0.0.1>\r\nCall-ID: n1\r\n"
                           "CSeq: 2 REGISTER\r\nAuthorization: Digest username=\"ann\", realm=\"tellaro\", "
                           "nonce=\"" +
                           nonce + "\", uri=\"" + uri + "\", response=\"" + response +
                           "\"\r\nContent-Length: 0\r\n\r\n";
  struct mbuf* buffer = mbuf_alloc(text.size());
  mbuf_write_str(buffer, text.c_str());
  // Rewinds the buffer after writing, so the decoder reads from the start of the message.
  mbuf_set_pos(buffer, 0);
  struct sip_msg* msg = nullptr;
  EXPECT_EQ(sip_msg_decode(&msg, buffer), 0);
  // Checks the answer against the stored password "secret", so only answers computed with "secret"
  // pass. If decoding fails, the verdict is reported as kMissing.
  const DigestAuth::Verdict verdict = msg != nullptr ? auth.Check(msg, "ann", "secret") : DigestAuth::Verdict::kMissing;
  mem_deref(msg);
  mem_deref(buffer);
  return verdict;
}

// A nonce is used up by its first answer, whether that answer is right or wrong. Repeating a good
// answer, or correcting a wrong one, is therefore stale, and afterwards no nonce remains
// outstanding.
TEST(DigestAuth, EachNonceServesOneAnswer) {
  DigestAuth auth("tellaro");
  const std::string first = nonce_of(auth.Challenge(false));
  EXPECT_EQ(answer(auth, first, "secret"), DigestAuth::Verdict::kOk);
  EXPECT_EQ(answer(auth, first, "secret"), DigestAuth::Verdict::kStale);

  const std::string second = nonce_of(auth.Challenge(false));
  EXPECT_EQ(answer(auth, second, "guess"), DigestAuth::Verdict::kWrong);
  EXPECT_EQ(answer(auth, second, "secret"), DigestAuth::Verdict::kStale);
  EXPECT_EQ(auth.outstanding_nonces(), 0u);
  EXPECT_NE(auth.Challenge(true).find(", stale=true"), std::string::npos);
}

TEST(DigestAuth, AFullTableForgetsItsOldestNonce) {
  DigestAuth auth("tellaro");
  std::vector<std::string> nonces;
  // Keeps challenging until the outstanding count stops rising with each new nonce, which means
  // the table is full. With a capacity of N, the loop ends after N + 1 challenges, once the newest
  // has pushed out the first.
  while (nonces.size() < 2 || auth.outstanding_nonces() == nonces.size()) {
    nonces.push_back(nonce_of(auth.Challenge(false)));
  }
  // Only the oldest nonce was forgotten; the second and the newest still verify.
  EXPECT_EQ(answer(auth, nonces.front(), "secret"), DigestAuth::Verdict::kStale);
  EXPECT_EQ(answer(auth, nonces[1], "secret"), DigestAuth::Verdict::kOk);
  EXPECT_EQ(answer(auth, nonces.back(), "secret"), DigestAuth::Verdict::kOk);
}

TEST(SessionDescription, ReadsTheAudioStreamAndBuildsAnAnswer) {
  // The session-level c= comes before m=audio and must apply to audio. The video stream's own c=
  // comes after it and must not; the offer lists formats 8, 0 and 101.
  const std::string offer =
      "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
      "m=audio 4000 RTP/AVP 8 0 101\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
      "a=fmtp:101 0-16\r\nm=video 5000 RTP/AVP 96\r\nc=IN IP4 127.0.0.9\r\n";
  const auto audio = ParseAudio(offer);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->address, "127.0.0.2");
  EXPECT_EQ(audio->port, 4000);
  ASSERT_EQ(audio->formats.size(), 3u);
  EXPECT_EQ(audio->formats[0].rtpmap, "PCMA/8000");
  EXPECT_EQ(audio->formats[2].fmtp, "0-16");

  // A description built from the parsed formats parses back with the new port and all three
  // formats.
  const auto answer = ParseAudio(BuildDescription("127.0.0.1", 6000, audio->formats));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->port, 6000);
  EXPECT_EQ(answer->formats.size(), 3u);

  // Readdressing changes only the audio address and port, and leaves the video line untouched.
  const auto moved = ReaddressAudio(offer, "127.0.0.1", 7000);
  ASSERT_TRUE(moved);
  const auto moved_audio = ParseAudio(*moved);
  ASSERT_TRUE(moved_audio);
  EXPECT_EQ(moved_audio->address, "127.0.0.1");
  EXPECT_EQ(moved_audio->port, 7000);
  EXPECT_NE(moved->find("m=video 5000"), std::string::npos);

  // Parsing fails when there is no audio stream, when an a=rtcp attribute has no port number, when
  // the port exceeds 65535, or when there is no connection address at all.
  EXPECT_FALSE(ParseAudio("v=0\r\nm=video 5000 RTP/AVP 96\r\n"));
  EXPECT_FALSE(ParseAudio("c=IN IP4 1.2.3.4\r\nm=audio 4000 RTP/AVP 0\r\na=rtcp:x\r\n"));
  EXPECT_FALSE(ParseAudio("m=audio 99999 RTP/AVP 0\r\nc=IN IP4 1.2.3.4\r\n"));
  EXPECT_FALSE(ParseAudio("m=audio 4000 RTP/AVP 0\r\n"));
}

// An explicit RTCP port is read, and left out when the stream moves (RTCP then follows the new port).
TEST(SessionDescription, ReadsTheRtcpPortAndDropsItWhenReaddressing) {
  const std::string offer =
      "v=0\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n"
      "a=rtcp:4005 IN IP4 127.0.0.2\r\na=sendrecv\r\n";
  const auto audio = ParseAudio(offer);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->rtcp_port, 4005);
  // An offer without a=rtcp yields rtcp_port 0.
  EXPECT_EQ(ParseAudio("c=IN IP4 1.2.3.4\r\nm=audio 4000 RTP/AVP 0\r\n")->rtcp_port, 0);
  const auto moved = ReaddressAudio(offer, "127.0.0.1", 7000);
  ASSERT_TRUE(moved);
  // The a=rtcp line is removed, while the other attributes, here a=sendrecv, survive.
  EXPECT_EQ(moved->find("a=rtcp"), std::string::npos);
  EXPECT_NE(moved->find("a=sendrecv"), std::string::npos);
}

TEST(SipText, RoutesAreDroppedByEntryAndHeadersPrepended) {
  const std::string text =
      "BYE sip:b@h SIP/2.0\r\nRoute: <sip:127.0.0.1:5070;lr>, <sip:10.0.0.1;lr>\r\n"
      "Route: <sip:127.0.0.1:6000;lr>\r\nCall-ID: c\r\n\r\nbody";
  // The first Route header holds two entries and the second holds one. The predicate removes
  // single entries, so a header keeps whatever entries remain and disappears once it is empty.
  const auto parts = SplitSipText(text);
  ASSERT_TRUE(parts);
  const auto ours = [](std::string_view entry) { return entry.starts_with("<sip:127.0.0.1:"); };
  EXPECT_EQ(RemoveSipRoutes(*parts, ours), "BYE sip:b@h SIP/2.0\r\nRoute: <sip:10.0.0.1;lr>\r\nCall-ID: c\r\n\r\nbody");
  // When nothing matches, the text is returned byte for byte.
  EXPECT_EQ(RemoveSipRoutes(*parts, [](std::string_view) { return false; }),
            "BYE sip:b@h SIP/2.0\r\nRoute: <sip:127.0.0.1:5070;lr>, <sip:10.0.0.1;lr>\r\n"
            "Route: <sip:127.0.0.1:6000;lr>\r\nCall-ID: c\r\n\r\nbody");
  // New headers go directly after the start line, ahead of all existing ones.
  EXPECT_EQ(PrependSipHeaders(*parts, "Record-Route: <sip:a;lr>\r\n").substr(0, 54),
            "BYE sip:b@h SIP/2.0\r\nRecord-Route: <sip:a;lr>\r\nRoute: ");
  EXPECT_EQ(PrependSipHeaders(*SplitSipText("ACK sip:b SIP/2.0\r\n\r\n"), "X: 1\r\n"),
            "ACK sip:b SIP/2.0\r\nX: 1\r\n\r\n");
}

TEST(SipText, ReadsAndRemovesTheTopVia) {
  struct Case {
    const char* headers;
    const char* top;
    const char* branch;
    const char* without_top;
  };
  // The cases cover a separate Via line; the compact "v:" form with a comma list, where the rest
  // of the list survives without its leading space; a Via without a branch, giving an empty
  // branch; and no Via at all, which leaves the text unchanged.
  const Case cases[] = {
      {"Via: SIP/2.0/UDP a:1;branch=z9hG4bK1;rport\r\nVia: SIP/2.0/UDP b:2;branch=z9hG4bK2\r\nCall-ID: c\r\n",
       "SIP/2.0/UDP a:1;branch=z9hG4bK1;rport", "z9hG4bK1", "Via: SIP/2.0/UDP b:2;branch=z9hG4bK2\r\nCall-ID: c\r\n"},
      {"v: SIP/2.0/UDP a:1;branch=x , SIP/2.0/UDP b:2\r\nCall-ID: c\r\n", "SIP/2.0/UDP a:1;branch=x", "x",
       "v: SIP/2.0/UDP b:2\r\nCall-ID: c\r\n"},
      {"Call-ID: c\r\nVia: SIP/2.0/UDP a:1\r\n", "SIP/2.0/UDP a:1", "", "Call-ID: c\r\n"},
      {"Call-ID: c\r\n", "", "", "Call-ID: c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::string text = std::string("SIP/2.0 200 OK\r\n") + c.headers + "\r\nbody";
    const auto parts = SplitSipText(text);
    ASSERT_TRUE(parts);
    EXPECT_EQ(SipTopVia(*parts), c.top);
    EXPECT_EQ(SipViaBranch(SipTopVia(*parts)), c.branch);
    EXPECT_EQ(RemoveTopSipVia(*parts), std::string("SIP/2.0 200 OK\r\n") + c.without_top + "\r\nbody");
  }
}

TEST(SipText, ReplacesTheBodyAndItsLength) {
  const std::string text = "INVITE sip:a@b SIP/2.0\r\nCall-ID: x1\r\nl: 3\r\nContent-Type: application/sdp\r\n\r\nabc";
  const auto parts = SplitSipText(text);
  ASSERT_TRUE(parts);
  // Headers can be found by their full name in any case, or by their compact form ("i", "c").
  EXPECT_EQ(SipHeader(*parts, "Call-ID", "i"), "x1");
  EXPECT_EQ(SipHeader(*parts, "content-type", "c"), "application/sdp");
  EXPECT_EQ(parts->body, "abc");
  // The compact "l:" length header is dropped, and a Content-Length matching the new body (5) is
  // appended.
  EXPECT_EQ(ReplaceSipBody(*parts, "hello"),
            "INVITE sip:a@b SIP/2.0\r\nCall-ID: x1\r\nContent-Type: application/sdp\r\nContent-Length: 5\r\n\r\nhello");
  // Text whose headers never end in a blank line cannot be split.
  EXPECT_FALSE(SplitSipText("INVITE sip:a@b SIP/2.0\r\nCall-ID: x"));
}

}  // namespace
}  // namespace tellaro::service
