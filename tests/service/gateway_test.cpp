/*
 * Starts the service in gateway mode in front of sipp or a bare UDP socket and checks what it
 * relays. A wire-mode SipTestClient stands for the phone: it invites through the gateway,
 * acknowledges and ends calls, and sends media to the relay port named in the answer. The tests
 * check that calls are set up and torn down, that RTP is scrambled toward the phone and plain
 * toward sipp, and that RTCP passes unchanged. They also check that Max-Forwards is enforced and
 * decremented, that refused streams keep port 0, and that a non-loopback bind is refused. Each
 * sipp is started before the gateway so its port can be named in --gateway.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"
#include "service/wire_codec.h"
#include "service_process.h"
#include "sip_test_client.h"
#include "support/unused_udp_port.h"

namespace tellaro::service::testing {
namespace {

// The same password is used for account creation, SipTestClient authentication and every call.
constexpr const char* kPassword = "gateway-secret";

// sipp answering one call at `sipp_port` with its audio at `rtp_port` (0 refuses the stream).
pid_t SpawnSippAnsweringWithMediaAt(const ServiceProcess& gateway, std::uint16_t sipp_port, std::uint16_t rtp_port) {
  // "-m 1" makes sipp exit after a single call, so wait_process later returns its exit code; the
  // media port comes from a free block of kSippMediaPorts ports.
  return spawn_process("sipp",
                       {"-sf", std::string(TELLARO_SOURCE_DIR) + "/tests/service/sipp/uas_answer_media_at.xml", "-key",
                        "rtp_port", std::to_string(rtp_port), "-i", "127.0.0.1", "-p", std::to_string(sipp_port), "-mp",
                        std::to_string(tellaro::testing::UnusedUdpPorts(tellaro::testing::kSippMediaPorts)), "-m", "1",
                        "-nostdin", "-timeout", "120s"},
                       gateway.data_folder() / "sipp.out", gateway.data_folder() / "sipp.err");
}

// sipp may still be starting: the INVITE offering audio at `media_port` is repeated until sipp answers.
std::optional<SipMessage> InviteUntilAnswered(SipTestClient& phone, const std::string& uri, const std::string& call_id,
                                              std::uint16_t media_port,
                                              std::vector<SipMessage>* provisional = nullptr) {
  std::optional<SipMessage> answer;
  // Each retry carries a fresh CSeq, 1 + attempt, so it counts as a new transaction; an answer on
  // the third attempt has CSeq 3, and if all 20 attempts go unanswered the result is empty.
  for (int attempt = 0; attempt < 20 && !answer; ++attempt) {
    answer =
        phone.transact(phone.request("INVITE", uri, call_id, 1 + attempt, {}, test_offer(media_port)), provisional);
  }
  return answer;
}

// The ACK of the call that `answer` accepted.
std::string AckOf(const SipTestClient& phone, const std::string& uri, const std::string& call_id,
                  const SipMessage& answer) {
  // The ACK reuses the CSeq number of the answered INVITE and the answer's To header, which
  // carries the far end's tag.
  return phone.request("ACK", uri, call_id, std::stoi(answer.header("CSeq")), {}, {}, answer.header("To"));
}

// The BYE that ends the call that `answer` accepted.
std::string ByeOf(const SipTestClient& phone, const std::string& uri, const std::string& call_id,
                  const SipMessage& answer) {
  // The BYE takes the next CSeq; after an answer with CSeq 3, the BYE has CSeq 4.
  return phone.request("BYE", uri, call_id, std::stoi(answer.header("CSeq")) + 1, {}, {}, answer.header("To"));
}

// A phone in wire mode calls sipp's answering scenario through the gateway: the call is set up
// and torn down, and RTP that sipp echoes comes back scrambled.
TEST(Gateway, RelaysWrappedCallAndScrambledMediaToPlainSipp) {
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("carol", kPassword, "5"), 0);

  // sipp's signalling port and its block of media ports are picked separately, so the test can
  // tell sipp's own media port apart from the relay.
  const std::uint16_t sipp_port = tellaro::testing::UnusedUdpPort();
  const std::uint16_t sipp_media = tellaro::testing::UnusedUdpPorts(tellaro::testing::kSippMediaPorts);
  // sipp's built-in uas scenario with -rtp_echo sends each RTP packet back to where it came from.
  const pid_t sipp = spawn_process("sipp",
                                   {"-sn", "uas", "-i", "127.0.0.1", "-p", std::to_string(sipp_port), "-mp",
                                    std::to_string(sipp_media), "-rtp_echo", "-m", "1", "-nostdin", "-timeout", "120s"},
                                   gateway.data_folder() / "sipp.out", gateway.data_folder() / "sipp.err");
  ASSERT_GT(sipp, 0);
  // The gateway forwards every request to sipp's address.
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  SipTestClient phone("carol", kPassword, gateway.port());
  UdpSocket media;
  const std::string uri = "sip:service@127.0.0.1:" + std::to_string(sipp_port);
  std::vector<SipMessage> provisional;
  const auto answer = InviteUntilAnswered(phone, uri, "gw-call", media.port(), &provisional);
  ASSERT_TRUE(answer) << gateway.log();
  ASSERT_EQ(answer->status, 200) << gateway.log();
  EXPECT_TRUE(answer->wrapped);
  // A 180 among the provisional replies shows that ringing was relayed before the 200.
  EXPECT_TRUE(std::any_of(provisional.begin(), provisional.end(), [](const SipMessage& m) { return m.status == 180; }));
  // The relay port is read from the audio line of the answer's SDP body.
  const std::uint16_t relay = AudioPort(answer->body);
  ASSERT_NE(relay, 0);
  EXPECT_NE(relay, sipp_media) << "media must flow through the gateway";

  phone.send(AckOf(phone, uri, "gw-call", *answer));

  // 12 header bytes followed by 160 payload bytes of 0x5A make a 172-byte packet.
  std::vector<std::uint8_t> packet{0x80, 0x00, 0x00, 0x01, 0, 0, 0, 160, 9, 8, 7, 6};
  packet.insert(packet.end(), 160, 0x5A);
  // Scrambling is keyed by the call id, so both directions of this call use "gw-call".
  const auto scrambled = ScrambleRtp(packet, "gw-call");
  ASSERT_TRUE(scrambled);
  std::optional<std::vector<std::uint8_t>> back;
  // Sends again, waiting up to a second for each of 20 tries, while the relay and sipp's echo come
  // up.
  for (int attempt = 0; attempt < 20 && !back; ++attempt) {
    media.send_to(relay, *scrambled);
    back = media.receive(std::chrono::milliseconds(1000));
  }
  ASSERT_TRUE(back) << gateway.log();
  // The first byte of the scrambled reply must be zero, so the test can tell scrambled data from
  // the plain packet.
  EXPECT_EQ((*back)[0], 0x00);
  const auto rtp = UnscrambleRtp(*back, "gw-call");
  ASSERT_TRUE(rtp);
  // A byte-for-byte match shows the gateway unscrambled the packet toward sipp and scrambled the
  // echo on the way back.
  EXPECT_EQ(*rtp, packet);

  const auto bye = phone.transact(ByeOf(phone, uri, "gw-call", *answer));
  ASSERT_TRUE(bye) << gateway.log();
  EXPECT_EQ(bye->status, 200);
  // sipp exits 0 only when its one call ended normally.
  EXPECT_EQ(wait_process(sipp, std::chrono::seconds(60)), 0);
  EXPECT_EQ(gateway.stop(), 0) << gateway.log();
}

// RTCP is not part of the wire format: the gateway passes it between the phone and the peer
// byte for byte, at the ports next to the RTP ones the descriptions name.
TEST(Gateway, PassesRtcpUnchangedBothWays) {
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("carol", kPassword, "5"), 0);
  // Two sockets stand for the RTCP ports of the far end and of the phone.
  UdpSocket far_rtcp;
  UdpSocket phone_rtcp;
  const std::uint16_t sipp_port = tellaro::testing::UnusedUdpPort();
  // sipp is told its audio is one port below far_rtcp; with far_rtcp on 40001, RTP is 40000 and
  // RTCP lands on 40001.
  const pid_t sipp = SpawnSippAnsweringWithMediaAt(gateway, sipp_port, static_cast<std::uint16_t>(far_rtcp.port() - 1));
  ASSERT_GT(sipp, 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  SipTestClient phone("carol", kPassword, gateway.port());
  const std::string uri = "sip:service@127.0.0.1:" + std::to_string(sipp_port);
  // The phone offers audio one port below phone_rtcp in the same way, so RTCP for the phone
  // reaches phone_rtcp.
  const auto answer = InviteUntilAnswered(phone, uri, "gw-rtcp", static_cast<std::uint16_t>(phone_rtcp.port() - 1));
  ASSERT_TRUE(answer) << gateway.log();
  ASSERT_EQ(answer->status, 200) << gateway.log();
  const std::uint16_t relay = AudioPort(answer->body);
  ASSERT_NE(relay, 0);
  phone.send(AckOf(phone, uri, "gw-rtcp", *answer));

  // A receiver report from the phone, and a sender report from the far end.
  std::vector<std::uint8_t> receiver_report{0x81, 0xC9, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44};
  receiver_report.insert(receiver_report.end(), 24, 0x5C);
  std::vector<std::uint8_t> sender_report{0x80, 0xC8, 0x00, 0x06, 0x55, 0x66, 0x77, 0x88};
  sender_report.insert(sender_report.end(), 20, 0xA3);

  // Receives the port the gateway used to send to the far end, which is where the far end replies.
  std::uint16_t gateway_rtcp = 0;
  std::optional<std::vector<std::uint8_t>> at_far_end;
  for (int attempt = 0; attempt < 20 && !at_far_end; ++attempt) {
    // RTCP for the relay goes to the port just above the relay's RTP port.
    phone_rtcp.send_to(static_cast<std::uint16_t>(relay + 1), receiver_report);
    at_far_end = far_rtcp.receive(std::chrono::milliseconds(1000), &gateway_rtcp);
  }
  ASSERT_TRUE(at_far_end) << gateway.log();
  EXPECT_EQ(*at_far_end, receiver_report);

  far_rtcp.send_to(gateway_rtcp, sender_report);
  std::uint16_t from = 0;
  const auto at_phone = phone_rtcp.receive(SipTestClient::kWait, &from);
  ASSERT_TRUE(at_phone) << gateway.log();
  EXPECT_EQ(*at_phone, sender_report);
  // The report reaches the phone from the relay's RTCP port, relay + 1.
  EXPECT_EQ(from, relay + 1);

  const auto bye = phone.transact(ByeOf(phone, uri, "gw-rtcp", *answer));
  ASSERT_TRUE(bye) << gateway.log();
  EXPECT_EQ(bye->status, 200);
  EXPECT_EQ(wait_process(sipp, std::chrono::seconds(60)), 0);
  EXPECT_EQ(gateway.stop(), 0) << gateway.log();
}

// A request whose Max-Forwards is used up is answered 483 by the gateway and goes no further.
TEST(Gateway, AnswersTooManyHopsWhenMaxForwardsIsZero) {
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("carol", kPassword, "5"), 0);
  // A bare UDP socket serves as the gateway's target, so the test sees each forwarded request as
  // raw bytes and never answers.
  UdpSocket peer;
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(peer.port())})) << gateway.log();
  SipTestClient phone("carol", kPassword, gateway.port());
  const std::string uri = "sip:service@127.0.0.1:" + std::to_string(peer.port());
  const auto with_hops = [&](const std::string& call_id, const std::string& hops) {
    std::string text = phone.request("OPTIONS", uri, call_id, 1);
    // The request must contain "Max-Forwards: 70"; its 16 characters are replaced, so "0" gives
    // "Max-Forwards: 0".
    text.replace(text.find("Max-Forwards: 70"), 16, "Max-Forwards: " + hops);
    return text;
  };
  const auto answer = phone.transact(with_hops("gw-hops", "0"));
  ASSERT_TRUE(answer) << gateway.log();
  EXPECT_EQ(answer->status, 483);
  EXPECT_TRUE(answer->wrapped);
  // A 300 ms silence at the peer shows the 483 came from the gateway alone.
  EXPECT_FALSE(peer.receive(std::chrono::milliseconds(300))) << "nothing reaches the peer";

  // With hops left, the request reaches the peer with one hop fewer.
  phone.send(with_hops("gw-hops-2", "5"));
  const auto forwarded = peer.receive(SipTestClient::kWait);
  ASSERT_TRUE(forwarded) << gateway.log();
  const auto message = parse_sip(std::string(forwarded->begin(), forwarded->end()));
  ASSERT_TRUE(message);
  // Five hops in leaves four after the gateway.
  EXPECT_EQ(message->header("Max-Forwards"), "4");
  EXPECT_EQ(gateway.stop(), 0) << gateway.log();
}

// A stream the far end refuses with port 0 reaches the phone refused, not moved to a relay port.
TEST(Gateway, LeavesARefusedStreamAtPortZero) {
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("carol", kPassword, "5"), 0);
  const std::uint16_t sipp_port = tellaro::testing::UnusedUdpPort();
  const pid_t sipp = SpawnSippAnsweringWithMediaAt(gateway, sipp_port, 0);
  ASSERT_GT(sipp, 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();
  SipTestClient phone("carol", kPassword, gateway.port());
  UdpSocket media;
  const std::string uri = "sip:service@127.0.0.1:" + std::to_string(sipp_port);
  const auto answer = InviteUntilAnswered(phone, uri, "gw-zero", media.port());
  ASSERT_TRUE(answer) << gateway.log();
  ASSERT_EQ(answer->status, 200) << gateway.log();
  // The answer still offers audio at port 0, not at a relay port.
  EXPECT_NE(answer->body.find("m=audio 0 "), std::string::npos) << answer->body;
  phone.send(AckOf(phone, uri, "gw-zero", *answer));
  const auto bye = phone.transact(ByeOf(phone, uri, "gw-zero", *answer));
  ASSERT_TRUE(bye) << gateway.log();
  EXPECT_EQ(wait_process(sipp, std::chrono::seconds(60)), 0);
  EXPECT_EQ(gateway.stop(), 0) << gateway.log();
}

TEST(Gateway, RefusesNonLoopbackBindWithoutFlag) {
  ServiceProcess service;
  EXPECT_FALSE(service.start({"--bind", "0.0.0.0"}));
  EXPECT_NE(service.log().find("not a loopback address"), std::string::npos) << service.log();
}

}  // namespace
}  // namespace tellaro::service::testing
