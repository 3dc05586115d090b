/*
 * Drives call scenarios against the service over SIP. They cover refused numbers, the challenge, a
 * ringing number cancelled mid-ring, early media, the echo number, an orphaned call and a
 * call-back. Wire clients get wrapped answers, and their RTP is scrambled per Call-ID with
 * ScrambleRtp and UnscrambleRtp. Two helpers build the ACK-and-BYE ending and raw RTP packets.
 * Balances read through queryaccount show what each call was charged.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "service/wire_codec.h"
#include "service_fixture.h"

namespace tellaro::service::testing {
namespace {

using CallTest = ServiceFixture;

// Acknowledges a 2xx and ends the call with BYE; returns the BYE's answer code.
int acknowledge_and_hang_up(SipTestClient& client, const SipMessage& ok, const std::string& call_id) {
  // The ACK and BYE go to the 200's Contact URI and carry its To header with the tag, so they fall
  // in the dialog the 200 opened.
  const std::string target = UriOf(ok.header("Contact"));
  client.send(client.request("ACK", target, call_id, 2, {}, {}, ok.header("To")));
  const auto bye = client.transact(client.request("BYE", target, call_id, 3, {}, {}, ok.header("To")));
  // 0 stands for no answer to the BYE.
  return bye ? bye->status : 0;
}

std::vector<std::uint8_t> rtp_packet(std::uint8_t payload_type, std::uint16_t sequence, std::uint8_t fill,
                                     std::size_t payload_size) {
  // A 12-byte RTP header holds payload_type and the sequence big-endian, so sequence 258 becomes
  // bytes 1 and 2. payload_size copies of fill follow the header.
  std::vector<std::uint8_t> packet{0x80,
                                   payload_type,
                                   static_cast<std::uint8_t>(sequence >> 8),
                                   static_cast<std::uint8_t>(sequence),
                                   0,
                                   0,
                                   0x10,
                                   0,
                                   1,
                                   2,
                                   3,
                                   4};
  packet.insert(packet.end(), payload_size, fill);
  return packet;
}

struct RefusedCase {
  const char* number;
  int code;
};

class RefusedNumberTest : public ServiceFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNumberTest, AnswersWithItsCode) {
  auto client = wire_client("alice", kAlicePassword);
  UdpSocket media;
  const auto answer = client.authenticated("INVITE", std::string("sip:") + GetParam().number + "@127.0.0.1",
                                           kAlicePassword, {}, test_offer(media.port()));
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, GetParam().code);
  EXPECT_TRUE(answer->wrapped);
}

// The name generator turns the cases into "n602", "n999" and "n6000".
INSTANTIATE_TEST_SUITE_P(Numbers, RefusedNumberTest,
                         ::testing::Values(RefusedCase{"602", 486}, RefusedCase{"999", 404}, RefusedCase{"6000", 404}),
                         [](const auto& test) { return std::string("n") + test.param.number; });

TEST_F(CallTest, CallWithoutCredentialsIsChallengedAndStrangerRefused) {
  auto client = wire_client("alice", kAlicePassword);
  const auto challenge =
      client.transact(client.request("INVITE", "sip:600@127.0.0.1", "inv-c", 1, {}, test_offer(4000)));
  // Without Authorization, a known user's INVITE is challenged with 401, while an unknown user is
  // refused outright with 403.
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->status, 401);

  auto stranger = plain_client("nobody");
  const auto refused =
      stranger.transact(stranger.request("INVITE", "sip:600@127.0.0.1", "inv-s", 1, {}, test_offer(4000)));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

TEST_F(CallTest, RingingNumberRingsUntilCancelled) {
  auto client = wire_client("alice", kAlicePassword);
  std::string call_id;
  // The first INVITE is challenged; the second one rings and stays open.
  const auto challenge =
      client.transact(client.request("INVITE", "sip:601@127.0.0.1", "ring-1", 1, {}, test_offer(4000)));
  ASSERT_TRUE(challenge);
  ASSERT_EQ(challenge->status, 401);
  // The ACK with CSeq 1 completes the challenged INVITE. The authenticated INVITE then reuses the
  // Call-ID with CSeq 2.
  client.send(client.request("ACK", "sip:601@127.0.0.1", "ring-1", 1));
  const std::string invite = client.request(
      "INVITE", "sip:601@127.0.0.1", "ring-1", 2,
      digest_authorization("alice", kAlicePassword, challenge->header_parameter("WWW-Authenticate", "realm"),
                           challenge->header_parameter("WWW-Authenticate", "nonce"), "INVITE", "sip:601@127.0.0.1"),
      test_offer(4000));
  client.send(invite);
  std::optional<SipMessage> ringing;
  // Other answers, such as 100, are skipped until 180 arrives. A receive timeout leaves ringing
  // empty.
  while ((ringing = client.receive()) && ringing->status != 180) {
  }
  ASSERT_TRUE(ringing) << service_.log();

  // CANCEL reuses the INVITE's branch.
  std::string cancel = invite.substr(0, invite.find("\r\nFrom:"));
  cancel.replace(0, std::string("INVITE").size(), "CANCEL");
  // The From tag, To, Call-ID and CSeq number are written to match the INVITE; only the CSeq
  // method differs.
  cancel += "\r\nFrom: <sip:alice@127.0.0.1:" + std::to_string(service_.port()) +
            ">;tag=ring-1-from\r\n"
            "To: <sip:601@127.0.0.1>\r\nCall-ID: ring-1\r\nCSeq: 2 CANCEL\r\nMax-Forwards: 70\r\n"
            "Content-Length: 0\r\n\r\n";
  client.send(cancel);
  bool cancel_ok = false;
  bool invite_terminated = false;
  // The 200 for CANCEL and the 487 ending the INVITE may come in either order, so both flags
  // collect until each is seen.
  while (!(cancel_ok && invite_terminated)) {
    const auto message = client.receive();
    ASSERT_TRUE(message) << service_.log();
    cancel_ok |= message->status == 200 && message->header("CSeq") == "2 CANCEL";
    invite_terminated |= message->status == 487 && message->header("CSeq") == "2 INVITE";
  }
}

TEST_F(CallTest, EarlyMediaNumberAnnouncesThenAnswers) {
  auto client = wire_client("alice", kAlicePassword);
  UdpSocket media;
  std::vector<SipMessage> provisional;
  std::string call_id;
  const auto answer = client.authenticated("INVITE", "sip:603@127.0.0.1", kAlicePassword, {}, test_offer(media.port()),
                                           &provisional, &call_id);
  ASSERT_TRUE(answer) << service_.log();
  ASSERT_EQ(answer->status, 200);
  // A 183 carrying SDP with a non-zero audio port shows early media was offered before the 200.
  const auto early =
      std::find_if(provisional.begin(), provisional.end(), [](const SipMessage& m) { return m.status == 183; });
  ASSERT_NE(early, provisional.end());
  EXPECT_NE(AudioPort(early->body), 0);

  // The announcement reached our media socket scrambled, in PCMU.
  const auto packet = media.receive(SipTestClient::kWait);
  ASSERT_TRUE(packet);
  const auto rtp = UnscrambleRtp(*packet, call_id);
  ASSERT_TRUE(rtp);
  // Masking the top bit of the second byte leaves the payload type. The size is the 12-byte header
  // plus 160 bytes of PCMU.
  EXPECT_EQ((*rtp)[1] & 0x7F, 0);
  EXPECT_EQ(rtp->size(), 12u + 160u);
  EXPECT_EQ(acknowledge_and_hang_up(client, *answer, call_id), 200);
}

TEST_F(CallTest, EchoNumberSendsAudioAndEventsBackAndChargesAMinute) {
  auto client = wire_client("alice", kAlicePassword);
  UdpSocket media;
  EchoCall call;
  ASSERT_NO_FATAL_FAILURE(CallEchoNumber(client, media, call));
  const std::uint16_t service_media = call.service_media;
  ASSERT_NE(service_media, 0);
  const std::string& call_id = call.call_id;

  struct Sent {
    std::uint8_t payload_type;
    std::uint8_t fill;
    std::size_t size;
  };
  // Two 160-byte audio packets with different fills and one 4-byte packet of type 101 are sent.
  // Each echo is checked before the next packet goes out.
  const Sent sent[] = {{0, 0x11, 160}, {0, 0x22, 160}, {101, 0x05, 4}};
  std::uint16_t sequence = 1;
  for (const Sent& s : sent) {
    const auto scrambled = ScrambleRtp(rtp_packet(s.payload_type, sequence++, s.fill, s.size), call_id);
    ASSERT_TRUE(scrambled);
    media.send_to(service_media, *scrambled);
    const auto back = media.receive(SipTestClient::kWait);
    ASSERT_TRUE(back) << service_.log();
    // Packets built by rtp_packet start with 0x80, so a leading 0x00 shows the echo was not sent
    // in the clear.
    ASSERT_EQ((*back)[0], 0x00) << "echo must come back scrambled";
    const auto rtp = UnscrambleRtp(*back, call_id);
    ASSERT_TRUE(rtp);
    EXPECT_EQ((*rtp)[1] & 0x7F, s.payload_type);
    ASSERT_EQ(rtp->size(), 12 + s.size);
    EXPECT_TRUE(std::all_of(rtp->begin() + 12, rtp->end(), [&](std::uint8_t b) { return b == s.fill; }));
  }
  // A plain packet is refused, not echoed: the next thing back is the echo of a scrambled one.
  media.send_to(service_media, rtp_packet(0, sequence++, 0x77, 160));
  // Both packets go out back to back. Had the plain one been echoed, its 0x77 payload would come
  // back before 0x33.
  media.send_to(service_media, *ScrambleRtp(rtp_packet(0, sequence++, 0x33, 160), call_id));
  const auto back = media.receive(SipTestClient::kWait);
  ASSERT_TRUE(back);
  const auto rtp = UnscrambleRtp(*back, call_id);
  ASSERT_TRUE(rtp);
  EXPECT_EQ(rtp->back(), 0x33);

  const auto bye = client.transact(client.request("BYE", call.target, call_id, 3, {}, {}, call.to));
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->status, 200);
  const auto balance = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "bal-after", 1));
  ASSERT_TRUE(balance);
  // The echo call lowers alice's balance from 12.5 to 12.4.
  EXPECT_EQ(balance->start_line, "SIP/2.0 200 12.4");
}

// A phone that goes silent mid-call (killed, or off the network) leaves an orphaned call: the
// service ends it with BYE about 30 s after the last packet and charges only up to that packet.
TEST_F(CallTest, OrphanedCallIsEndedWithByeAndChargedUpToItsLastMedia) {
  auto client = wire_client("alice", kAlicePassword);
  UdpSocket media;
  EchoCall call;
  ASSERT_NO_FATAL_FAILURE(CallEchoNumber(client, media, call));
  const std::uint16_t service_media = call.service_media;
  const std::string& call_id = call.call_id;
  // Ten echoed packets, 200 ms apart, give about 2 s of media before the phone falls silent.
  for (std::uint16_t sequence = 1; sequence <= 10; ++sequence) {
    media.send_to(service_media, *ScrambleRtp(rtp_packet(0, sequence, 0x11, 160), call_id));
    ASSERT_TRUE(media.receive(SipTestClient::kWait)) << service_.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const auto last_media = std::chrono::steady_clock::now();

  std::optional<SipMessage> bye;
  // The loop waits up to 40 s in 1-second receives and ignores anything that is not a BYE. The
  // 29–35 s window is measured from the last packet sent.
  while (!bye && std::chrono::steady_clock::now() - last_media < std::chrono::seconds(40)) {
    const auto message = client.receive(std::chrono::milliseconds(1000));
    if (message && message->method == "BYE") {
      bye = message;
    }
  }
  const auto silent = std::chrono::steady_clock::now() - last_media;
  ASSERT_TRUE(bye) << service_.log();
  EXPECT_EQ(bye->header("Call-ID"), call_id);
  EXPECT_LE(silent, std::chrono::seconds(35));
  EXPECT_GE(silent, std::chrono::seconds(29));
  ASSERT_TRUE(service_.wait_for_log("call of alice charged for ")) << service_.log();
  const std::string log = service_.log();
  const std::size_t at = log.find("call of alice charged for ");
  // The phrase is 26 characters long, so stoi reads the number that follows it. About 2 s of media
  // must not be charged as more than 3.
  EXPECT_LE(std::stoi(log.substr(at + 26)), 3) << log;
  EXPECT_NE(log.find("no media from the phone for 30 s, ended with BYE"), std::string::npos);
  const auto balance = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "bal-orphan", 1));
  ASSERT_TRUE(balance);
  // The charge matches the short echo call's and does not include the 30 s of silence.
  EXPECT_EQ(balance->start_line, "SIP/2.0 200 12.4");
}

TEST_F(CallTest, CallBackNumberCallsTheRegisteredPhone) {
  auto client = wire_client("alice", kAlicePassword);
  // The phone registers first so the service has a contact to call back.
  const auto registered = client.authenticated("REGISTER", client.registrar_uri(), kAlicePassword);
  ASSERT_TRUE(registered);
  ASSERT_EQ(registered->status, 200);

  UdpSocket media;
  const auto declined =
      client.authenticated("INVITE", "sip:604@127.0.0.1", kAlicePassword, {}, test_offer(media.port()));
  ASSERT_TRUE(declined);
  // The INVITE to 604 is itself declined with 480. The call-back arrives afterwards as a separate
  // INVITE from the service.
  EXPECT_EQ(declined->status, 480);

  std::optional<SipMessage> invite;
  while ((invite = client.receive()) && invite->method != "INVITE") {
  }
  ASSERT_TRUE(invite) << service_.log();
  EXPECT_TRUE(invite->wrapped);
  EXPECT_NE(invite->header("From").find("604"), std::string::npos);
  EXPECT_NE(AudioPort(invite->body), 0);

  // Answer it, then expect its ACK.
  std::string ok = "SIP/2.0 200 OK\r\n";
  // The 200 copies Via, From, Call-ID and CSeq so it matches the service's INVITE. It adds a To
  // tag to open the dialog.
  for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
    ok += std::string(name) + ": " + invite->header(name) + "\r\n";
  }
  ok += "To: " + invite->header("To") + ";tag=phone\r\nContact: " + client.contact() +
        "\r\nContent-Type: application/sdp\r\n";
  const std::string sdp = test_offer(media.port());
  ok += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  client.send(ok);
  std::optional<SipMessage> ack;
  while ((ack = client.receive()) && ack->method != "ACK") {
  }
  ASSERT_TRUE(ack) << service_.log();
  const auto packet = media.receive(SipTestClient::kWait);
  ASSERT_TRUE(packet);
  // The call-back's media is scrambled with the call-back INVITE's own Call-ID.
  EXPECT_TRUE(UnscrambleRtp(*packet, invite->header("Call-ID")));
}

}  // namespace
}  // namespace tellaro::service::testing
