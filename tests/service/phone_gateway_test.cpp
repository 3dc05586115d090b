// The phone's stack, speaking the wire format, through the gateway to plain SIP software.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "service_process.h"
#include "stack/audio_probe.h"
#include "stack/stack_harness.h"
#include "wire/wire_phone.h"

namespace tellaro::service::testing {
namespace {

using stack::test::Event;
using stack::test::Sipp;
using wire::test::WirePhone;

constexpr const char* kPassword = "gateway-secret";

// Counts what reaches the phone's SIP socket, wrapped or plain, before it is unwrapped.
struct ArrivalCounter {
  std::atomic<int> wrapped{0};
  std::atomic<int> plain{0};

  void watch(WirePhone& phone) {
    auto hooks = sip::MakeSipWireHooks(phone.settings);
    hooks.incoming = [this, inner = hooks.incoming](std::vector<std::uint8_t>& datagram) {
      const bool is_wrapped = datagram.size() >= 2 && datagram[0] == 0x4B && datagram[1] == 0x53;
      ++(is_wrapped ? wrapped : plain);
      return inner(datagram);
    };
    phone.endpoint->SetSipHooks(std::move(hooks));
  }
};

TEST(PhoneThroughGateway, RegistersAtPlainSippRegistrar) {
  const std::uint16_t sipp_port = stack::test::FreeUdpPort();
  // Challenges once, then checks the digest answer's form before accepting.
  Sipp registrar("register_challenge.xml", sipp_port);
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  WirePhone phone("1001", kPassword);
  ArrivalCounter arrivals;
  arrivals.watch(phone);
  const stack::AccountId account = phone.AddAccount("1001", kPassword, gateway.port());
  ASSERT_TRUE(phone.endpoint.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  EXPECT_TRUE(registrar.Succeeded()) << gateway.log();
  stack::AccountInfo info;
  ASSERT_TRUE(phone.endpoint->GetAccountInfo(account, &info).ok());
  EXPECT_EQ(info.last_status_code, 200) << gateway.log();
  EXPECT_TRUE(info.registered);
  // The challenge and the acceptance both came back wrapped; sipp saw plain SIP.
  EXPECT_GE(arrivals.wrapped, 2);
  EXPECT_EQ(arrivals.plain, 0);
  EXPECT_NE(gateway.log().find("REGISTER sip:127.0.0.1:" + std::to_string(gateway.port())), std::string::npos);
  EXPECT_EQ(gateway.log().find(kPassword), std::string::npos);
}

// sipp answers and echoes the RTP it gets; the phone's ACK and BYE must find their way back
// through the gateway, and its scrambled audio must come back as it was sent.
TEST(PhoneThroughGateway, CallsPlainSippAndHearsItsEcho) {
  const std::uint16_t sipp_port = stack::test::FreeUdpPort();
  Sipp far_end("uas_answer_until_bye.xml", sipp_port, {"-rtp_echo"});
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  WirePhone phone("1001", kPassword);
  ArrivalCounter arrivals;
  arrivals.watch(phone);
  const stack::AccountId account = phone.AddAccount("1001", kPassword, stack::test::FreeUdpPort());
  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(
      phone.endpoint->MakeCall(account, "sip:echo@127.0.0.1:" + std::to_string(gateway.port()), nullptr, &call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << gateway.log();
  auto audio = phone.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_TRUE(stack::test::HearsToneEchoed(*audio, 1200, 600, deadline)) << gateway.log();

  ASSERT_TRUE(phone.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected));
  // sipp fails the scenario when the ACK or the BYE does not reach it as plain SIP.
  EXPECT_TRUE(far_end.Succeeded()) << gateway.log();
  EXPECT_EQ(arrivals.plain, 0);
  EXPECT_EQ(gateway.stop(), 0) << gateway.log();
}

// The balance query is an OPTIONS like any other to the peer; its answer's reason phrase comes
// back to the phone unchanged.
TEST(PhoneThroughGateway, ReadsTheBalanceFromPlainSipp) {
  const std::uint16_t sipp_port = stack::test::FreeUdpPort();
  Sipp far_end("options_reply.xml", sipp_port, {"-key", "code", "200", "-key", "reason", "42.75"});
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  WirePhone phone("1001", kPassword);
  const stack::AccountId account = phone.AddAccount("1001", kPassword, stack::test::FreeUdpPort());
  std::promise<stack::RequestResult> done;
  auto answer = done.get_future();
  ASSERT_TRUE(phone.endpoint
                  ->SendRequest(account, "OPTIONS", "sip:queryaccount@127.0.0.1:" + std::to_string(gateway.port()),
                                [&done](const stack::RequestResult& result) { done.set_value(result); })
                  .ok());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << gateway.log();
  const auto result = answer.get();
  EXPECT_EQ(result.status_code, 200);
  EXPECT_EQ(result.reason, "42.75");
  EXPECT_TRUE(far_end.Succeeded());
}

// sipp answers and soon hangs up; its BYE reaches the phone through the gateway.
TEST(PhoneThroughGateway, HearsThePeerHangUp) {
  const std::uint16_t sipp_port = stack::test::FreeUdpPort();
  Sipp far_end("uas_answer_then_bye.xml", sipp_port);
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  WirePhone phone("1001", kPassword);
  ArrivalCounter arrivals;
  arrivals.watch(phone);
  const stack::AccountId account = phone.AddAccount("1001", kPassword, stack::test::FreeUdpPort());
  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(
      phone.endpoint->MakeCall(account, "sip:600@127.0.0.1:" + std::to_string(gateway.port()), nullptr, &call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << gateway.log();
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected)) << gateway.log();
  EXPECT_TRUE(far_end.Succeeded()) << gateway.log();
  EXPECT_EQ(arrivals.plain, 0);
  EXPECT_GE(arrivals.wrapped, 3);  // 180, 200 and the BYE at least
}

// A registrar that keeps the Path and the Contact it was given, and later calls that Contact
// along that Path, reaches the phone through the gateway: the REGISTER carried a Path naming the
// gateway and a Contact at the gateway (with one hop counted), and the INVITE arrives at the
// phone addressed to the phone's own Contact again.
TEST(PhoneThroughGateway, IsCalledAtTheContactItRegisteredThroughPathAndContact) {
  const std::uint16_t sipp_port = stack::test::FreeUdpPort();
  Sipp registrar("register_path_then_call_contact.xml", sipp_port);
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", "127.0.0.1:" + std::to_string(sipp_port)})) << gateway.log();

  WirePhone phone("1001", kPassword);
  std::mutex mutex;
  std::string invite_line;
  auto hooks = sip::MakeSipWireHooks(phone.settings);
  hooks.incoming = [&, inner = hooks.incoming](std::vector<std::uint8_t>& datagram) {
    const bool keep = inner(datagram);
    const std::string text(datagram.begin(), datagram.end());
    if (text.starts_with("INVITE ")) {
      std::lock_guard lock(mutex);
      invite_line = text.substr(0, text.find("\r\n"));
    }
    return keep;
  };
  phone.endpoint->SetSipHooks(std::move(hooks));
  phone.endpoint.SetOnIncoming([&phone](stack::CallId id) { phone.endpoint->AnswerCall(id, 200); });
  const stack::AccountId account = phone.AddAccount("1001", kPassword, gateway.port());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << gateway.log();
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected)) << gateway.log();
  EXPECT_TRUE(registrar.Succeeded()) << gateway.log();
  stack::AccountInfo info;
  ASSERT_TRUE(phone.endpoint->GetAccountInfo(account, &info).ok());
  EXPECT_TRUE(info.registered);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(invite_line.starts_with("INVITE sip:1001@127.0.0.1:" + std::to_string(phone.endpoint.port())))
      << invite_line;
}

}  // namespace
}  // namespace tellaro::service::testing
