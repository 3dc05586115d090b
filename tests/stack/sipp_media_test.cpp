// Calls against sipp whose descriptions point at an RTP socket of the test:
// what the phone sends is read from the wire, and what it receives is chosen
// by the test.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/stack/bridged_phone.h"
#include "tests/stack/rtp_peer.h"

namespace tellaro::stack::test {
namespace {

constexpr double kPhoneFreq = 700.0;
constexpr double kFarFreq = 1200.0;
// A quarter of the sent level is far above anything a broken path gives.
constexpr double kHeard = kToneVolume / 4.0;

const std::map<int, std::string> kRtpmaps = {{0, "PCMU/8000"},  {3, "GSM/8000"},   {4, "G723/8000"},  {8, "PCMA/8000"},
                                             {9, "G722/8000"},  {18, "G729/8000"}, {97, "iLBC/8000"},
                                             {101, "telephone-event/8000"}};

// An m=audio section at `port` listing `formats`, with a=rtpmap lines or without.
std::string Media(std::uint16_t port, const std::vector<int>& formats, bool with_rtpmap) {
  std::string text = "m=audio " + std::to_string(port) + " RTP/AVP";
  for (int pt : formats) text += " " + std::to_string(pt);
  if (with_rtpmap)
    for (int pt : formats) text += "\na=rtpmap:" + std::to_string(pt) + " " + kRtpmaps.at(pt);
  return text;
}

std::string Uri(std::uint16_t port) { return "sip:12345@127.0.0.1:" + std::to_string(port); }

CallId IncomingCall(TestEndpoint& phone) {
  for (const auto& e : phone.events())
    if (e.kind == Event::kIncoming) return e.id;
  return kInvalidId;
}

struct OfferCase {
  const char* name;
  std::vector<int> offered;
  bool with_rtpmap;
  std::vector<const char*> phone_codecs;
  int expected_pt;
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

const OfferCase kOfferCases[] = {
    {"PcmuPcmaWithoutRtpmap", {0, 8}, false, {"PCMA"}, 8},
    {"G729WithoutRtpmap", {18, 0}, false, {"G729", "PCMU"}, 18},
    {"G722WithoutRtpmap", {9}, false, {"G722"}, 9},
    {"GsmWithoutRtpmap", {3, 101}, false, {"GSM"}, 3},
    {"PcmuPcmaWithRtpmap", {0, 8}, true, {"PCMA"}, 8},
    {"G729WithRtpmap", {18, 0, 101}, true, {"PCMU", "G729"}, 18},
};

class SippOffer : public ::testing::TestWithParam<OfferCase> {};

// The far end echoes: the phone hears its own tone only when it both sends
// and decodes the format the offer named.
TEST_P(SippOffer, AnsweredCallCarriesAudioBothWaysInTheOfferedFormat) {
  const OfferCase& c = GetParam();
  RtpPeer far;
  far.Echo();
  Phone phone(c.phone_codecs);
  phone.endpoint.SetOnIncoming([&phone](CallId id) {
    phone.endpoint->AnswerCall(id, 180);
    phone.endpoint->AnswerCall(id, 200);
  });
  Sipp caller("uac_offer_until_bye.xml", UnusedUdpPort(),
              {"-key", "media", Media(far.port(), c.offered, c.with_rtpmap)},
              phone.endpoint.address());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(CallState::kConfirmed));
  ASSERT_TRUE(MediaActive(phone.endpoint));
  const CallId id = IncomingCall(phone.endpoint);
  ASSERT_TRUE(phone.Join(id));
  phone.Talk(kPhoneFreq);
  EXPECT_TRUE(WaitUntil([&] { return phone.Heard(kPhoneFreq) > kHeard; })) << "heard " << phone.Heard(kPhoneFreq);
  ASSERT_TRUE(far.WaitForPackets(10));
  for (const auto& packet : far.Received()) EXPECT_EQ(packet.pt, c.expected_pt);
  ASSERT_TRUE(phone.endpoint->HangupCall(id).ok());
  EXPECT_TRUE(caller.Succeeded()) << "the 180 and the 200 carry Allow and Supported";
}

INSTANTIATE_TEST_SUITE_P(Offers, SippOffer, ::testing::ValuesIn(kOfferCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct EarlyCase {
  const char* name;
  std::vector<const char*> phone_codecs;
  std::vector<int> answered;
  int phone_pt;
};

void PrintTo(const EarlyCase& c, std::ostream* out) { *out << c.name; }

const EarlyCase kEarlyCases[] = {
    {"PcmuWhileSendingG729", {"G729", "PCMU"}, {18, 0, 101}, 18},
    {"PcmuWhileSendingWideBandG722", {"G722", "PCMU"}, {9, 0, 101}, 9},
};

class SippEarlyMedia : public ::testing::TestWithParam<EarlyCase> {};

// The far end answers with two formats, the phone sends the first and the
// announcement arrives in the second.
TEST_P(SippEarlyMedia, AnnouncementInAnotherAnsweredFormatIsHeard) {
  const EarlyCase& c = GetParam();
  RtpPeer far;
  far.SendPcmuTone(0, kFarFreq);
  Phone phone(c.phone_codecs);
  const std::uint16_t port = UnusedUdpPort();
  Sipp callee("uas_early_media_until_cancel.xml", port, {"-key", "media", Media(far.port(), c.answered, true)});
  CallId id = kInvalidId;
  ASSERT_TRUE(phone.endpoint->MakeCall(phone.account, Uri(port), nullptr, &id).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(CallState::kEarly));
  ASSERT_TRUE(MediaActive(phone.endpoint));
  ASSERT_TRUE(phone.Join(id));
  phone.Talk(kPhoneFreq);
  EXPECT_TRUE(WaitUntil([&] { return phone.Heard(kFarFreq) > kHeard; })) << "heard " << phone.Heard(kFarFreq);
  EXPECT_EQ(phone.SentPayloadTypes(), std::set<int>{c.phone_pt});
  ASSERT_TRUE(phone.endpoint->HangupCall(id).ok());
  EXPECT_TRUE(callee.Succeeded());
}

INSTANTIATE_TEST_SUITE_P(Formats, SippEarlyMedia, ::testing::ValuesIn(kEarlyCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusalCase {
  const char* name;
  const char* extra_header;
  std::vector<int> offered;
  const char* code;
  const char* regexp;       // what the refusal must carry
  const char* search_in;    // "hdr" or "msg"
  const char* header;
  bool noted_as_refused;    // the application hears of it as a refused call
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusalCases[] = {
    {"Require100rel", "Require: 100rel", {0}, "420", "100rel", "hdr", "Unsupported:", false},
    {"NoCodecInCommon", "Subject: no common codec", {4, 97}, "488", "Not Acceptable Here", "msg", "Via:", true},
};

class SippRefusedOffer : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SippRefusedOffer, IsRefusedAtOnceWithoutRinging) {
  const RefusalCase& c = GetParam();
  TestEndpoint phone;
  Sipp caller("uac_expect_refusal.xml", UnusedUdpPort(),
              {"-key", "media", Media(UnusedUdpPort(), c.offered, true), "-key", "extra_header", c.extra_header, "-key",
               "code", c.code, "-key", "expected_regexp", c.regexp, "-key", "expected_in", c.search_in, "-key",
               "expected_header", c.header},
              phone.address());
  EXPECT_TRUE(caller.Succeeded());
  if (c.noted_as_refused) {
    ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRefused; }));
    const auto events = phone.events();
    const auto refused = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == Event::kRefused; });
    EXPECT_EQ(refused->code, 488);
    EXPECT_NE(refused->text.find("12345"), std::string::npos) << refused->text;
  }
  for (const auto& e : phone.events()) {
    EXPECT_NE(e.kind, Event::kIncoming) << "no call is offered to the application";
    if (!c.noted_as_refused) {
      EXPECT_NE(e.kind, Event::kRefused);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Offers, SippRefusedOffer, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// RTP as it leaves the phone: G.722's clock runs at 8000 per second, each
// call starts at a random sequence number and timestamp, and the first packet
// of the talk spurt carries the marker.
TEST(SippRtpWire, G722TimestampsRiseBy160PerPacketFromRandomStarts) {
  std::vector<RtpPeer::Packet> firsts;
  for (int call = 0; call < 2; ++call) {
    RtpPeer far;
    Phone phone("G722");
    const std::uint16_t port = UnusedUdpPort();
    Sipp callee("uas_answer_described_until_bye.xml", port, {"-key", "media", Media(far.port(), {9}, true)});
    CallId id = kInvalidId;
    ASSERT_TRUE(phone.endpoint->MakeCall(phone.account, Uri(port), nullptr, &id).ok());
    ASSERT_TRUE(MediaActive(phone.endpoint));
    ASSERT_TRUE(phone.Join(id));
    phone.Talk(kPhoneFreq);
    ASSERT_TRUE(far.WaitForPackets(50));
    const auto packets = far.Received();
    EXPECT_TRUE(packets.front().marker);
    for (std::size_t i = 1; i < packets.size(); ++i) {
      EXPECT_FALSE(packets[i].marker) << "packet " << i;
      EXPECT_EQ(packets[i].pt, 9);
      EXPECT_EQ(static_cast<std::uint16_t>(packets[i].seq - packets[i - 1].seq), 1) << "packet " << i;
      EXPECT_EQ(packets[i].ts - packets[i - 1].ts, 160u) << "packet " << i;
    }
    firsts.push_back(packets.front());
    ASSERT_TRUE(phone.endpoint->HangupCall(id).ok());
    EXPECT_TRUE(callee.Succeeded());
  }
  EXPECT_NE(firsts[0].ts, firsts[1].ts);
  EXPECT_NE(firsts[0].ssrc, firsts[1].ssrc);
}

TEST(SippRtpWire, CallsSendFromTheConfiguredRtpPort) {
  RtpPeer far;
  Phone phone("PCMU");
  // An even port with the next one unused too, as a call's RTP and RTCP need.
  const std::uint16_t rtp_port = UnusedUdpPorts(2);
  ASSERT_NE(rtp_port, 0);
  ASSERT_TRUE(phone.endpoint->SetMediaPortStart(rtp_port).ok());
  const std::uint16_t port = UnusedUdpPort();
  Sipp callee("uas_answer_described_until_bye.xml", port, {"-key", "media", Media(far.port(), {0}, true)});
  CallId id = kInvalidId;
  ASSERT_TRUE(phone.endpoint->MakeCall(phone.account, Uri(port), nullptr, &id).ok());
  ASSERT_TRUE(MediaActive(phone.endpoint));
  ASSERT_TRUE(phone.Join(id));
  phone.Talk(kPhoneFreq);
  ASSERT_TRUE(far.WaitForPackets(5));
  for (const auto& packet : far.Received()) EXPECT_EQ(packet.source_port, rtp_port);
  ASSERT_TRUE(phone.endpoint->HangupCall(id).ok());
  EXPECT_TRUE(callee.Succeeded());
}

// The highest pair has nowhere further to go: once its RTP port is taken,
// the media port cannot be set up.
TEST(SippRtpWire, ATakenRtpPortWithNoFreePairAboveIsRefusedAtSetUp) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(65534);
  // Taken by this test, or by someone else already: either way it is taken.
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  TestEndpoint phone;
  EXPECT_FALSE(phone->SetMediaPortStart(65534).ok());
  ::close(fd);
}

}  // namespace
}  // namespace tellaro::stack::test
