#include "child_process.h"
#include "service_process.h"
#include "sip_test_client.h"

#include "service/wire_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tellaro::service::testing {
namespace {

constexpr const char* kPassword = "gateway-secret";

std::uint16_t audio_port(const std::string& sdp) {
    const std::size_t at = sdp.find("m=audio ");
    return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(sdp.substr(at + 8)));
}

// A phone in wire mode calls sipp's answering scenario through the gateway: the call is set up
// and torn down, and RTP that sipp echoes comes back scrambled.
TEST(Gateway, RelaysWrappedCallAndScrambledMediaToPlainSipp) {
    ServiceProcess gateway;
    ASSERT_EQ(gateway.add_account("carol", kPassword, "5"), 0);

    const std::uint16_t sipp_port = free_udp_port();
    const std::uint16_t sipp_media = free_udp_port();
    const pid_t sipp = spawn_process(
        "sipp",
        {"-sn", "uas", "-i", "127.0.0.1", "-p", std::to_string(sipp_port), "-mp", std::to_string(sipp_media),
         "-rtp_echo", "-m", "1", "-nostdin", "-timeout", "120s"},
        gateway.data_folder() / "sipp.out", gateway.data_folder() / "sipp.err");
    ASSERT_GT(sipp, 0);
    ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

    SipTestClient phone("carol", kPassword, gateway.port());
    UdpSocket media;
    const std::string uri = "sip:service@127.0.0.1:" + std::to_string(sipp_port);
    std::vector<SipMessage> provisional;
    std::optional<SipMessage> answer;
    // sipp may still be starting: the INVITE is repeated until sipp answers.
    for (int attempt = 0; attempt < 20 && !answer; ++attempt) {
        answer = phone.transact(phone.request("INVITE", uri, "gw-call", 1 + attempt, {}, test_offer(media.port())),
                                &provisional);
    }
    ASSERT_TRUE(answer) << gateway.log();
    ASSERT_EQ(answer->status, 200) << gateway.log();
    EXPECT_TRUE(answer->wrapped);
    EXPECT_TRUE(std::any_of(provisional.begin(), provisional.end(), [](const SipMessage& m) { return m.status == 180; }));
    const std::uint16_t relay = audio_port(answer->body);
    ASSERT_NE(relay, 0);
    EXPECT_NE(relay, sipp_media) << "media must flow through the gateway";

    const std::string to = answer->header("To");
    const std::string cseq = answer->header("CSeq");
    const int invite_cseq = std::stoi(cseq);
    phone.send(phone.request("ACK", uri, "gw-call", invite_cseq, {}, {}, to));

    std::vector<std::uint8_t> packet{0x80, 0x00, 0x00, 0x01, 0, 0, 0, 160, 9, 8, 7, 6};
    packet.insert(packet.end(), 160, 0x5A);
    const auto scrambled = scramble_rtp(packet, "gw-call");
    ASSERT_TRUE(scrambled);
    std::optional<std::vector<std::uint8_t>> back;
    for (int attempt = 0; attempt < 20 && !back; ++attempt) {
        media.send_to(relay, *scrambled);
        back = media.receive(std::chrono::milliseconds(1000));
    }
    ASSERT_TRUE(back) << gateway.log();
    EXPECT_EQ((*back)[0], 0x00);
    const auto rtp = unscramble_rtp(*back, "gw-call");
    ASSERT_TRUE(rtp);
    EXPECT_EQ(*rtp, packet);

    const auto bye = phone.transact(phone.request("BYE", uri, "gw-call", invite_cseq + 1, {}, {}, to));
    ASSERT_TRUE(bye) << gateway.log();
    EXPECT_EQ(bye->status, 200);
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
