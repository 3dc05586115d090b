// The phone's stack, speaking the wire format, through the gateway to plain SIP software.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "phone_dial.h"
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

// sipp as the plain SIP peer, the gateway in front of it with the phone's account, and the phone.
class PhoneThroughGateway : public ::testing::Test {
 protected:
  // sipp runs `scenario` at its own port; the gateway forwards to it.
  void StartPeerAndGateway(const std::string& scenario, const std::vector<std::string>& sipp_args = {}) {
    peer_.emplace(scenario, peer_port_, sipp_args);
    ASSERT_EQ(gateway_.add_account("1001", kPassword, "5"), 0);
    ASSERT_TRUE(gateway_.start({"--gateway", "127.0.0.1:" + std::to_string(peer_port_)})) << gateway_.log();
  }

  // Calls `number` through the gateway from an account of its own port and waits for the answer.
  void CallUntilConfirmed(const std::string& number, stack::CallId& call) {
    const stack::AccountId account = phone_.AddAccount("1001", kPassword, stack::test::UnusedUdpPort());
    ASSERT_TRUE(Dial(phone_, account, number, gateway_.port(), call));
    ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << gateway_.log();
  }

  const std::uint16_t peer_port_ = stack::test::UnusedUdpPort();
  std::optional<Sipp> peer_;
  ServiceProcess gateway_;
  WirePhone phone_{"1001", kPassword};
  ArrivalCounter arrivals_;
};

TEST_F(PhoneThroughGateway, RegistersAtPlainSippRegistrar) {
  // Challenges once, then checks the digest answer's form before accepting.
  StartPeerAndGateway("register_challenge.xml");

  arrivals_.watch(phone_);
  const stack::AccountId account = phone_.AddAccount("1001", kPassword, gateway_.port());
  ASSERT_TRUE(phone_.endpoint.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  EXPECT_TRUE(peer_->Succeeded()) << gateway_.log();
  stack::AccountInfo info;
  ASSERT_TRUE(phone_.endpoint->GetAccountInfo(account, &info).ok());
  EXPECT_EQ(info.last_status_code, 200) << gateway_.log();
  EXPECT_TRUE(info.registered);
  // The challenge and the acceptance both came back wrapped; sipp saw plain SIP.
  EXPECT_GE(arrivals_.wrapped, 2);
  EXPECT_EQ(arrivals_.plain, 0);
  EXPECT_NE(gateway_.log().find("REGISTER sip:127.0.0.1:" + std::to_string(gateway_.port())), std::string::npos);
  EXPECT_EQ(gateway_.log().find(kPassword), std::string::npos);
}

// sipp answers and echoes the RTP it gets; the phone's ACK and BYE must find their way back
// through the gateway, and its scrambled audio must come back as it was sent.
TEST_F(PhoneThroughGateway, CallsPlainSippAndHearsItsEcho) {
  StartPeerAndGateway("uas_answer_until_bye.xml", {"-rtp_echo"});

  arrivals_.watch(phone_);
  stack::CallId call = stack::kInvalidId;
  ASSERT_NO_FATAL_FAILURE(CallUntilConfirmed("echo", call));
  auto audio = phone_.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_TRUE(stack::test::HearsToneEchoed(*audio, 1200, 600, deadline)) << gateway_.log();

  ASSERT_TRUE(phone_.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kDisconnected));
  // sipp fails the scenario when the ACK or the BYE does not reach it as plain SIP.
  EXPECT_TRUE(peer_->Succeeded()) << gateway_.log();
  EXPECT_EQ(arrivals_.plain, 0);
  EXPECT_EQ(gateway_.stop(), 0) << gateway_.log();
}

// The balance query is an OPTIONS like any other to the peer; its answer's reason phrase comes
// back to the phone unchanged.
TEST_F(PhoneThroughGateway, ReadsTheBalanceFromPlainSipp) {
  StartPeerAndGateway("options_reply.xml", {"-key", "code", "200", "-key", "reason", "42.75"});

  const stack::AccountId account = phone_.AddAccount("1001", kPassword, stack::test::UnusedUdpPort());
  std::promise<stack::RequestResult> done;
  auto answer = done.get_future();
  ASSERT_TRUE(phone_.endpoint
                  ->SendRequest(account, "OPTIONS", "sip:queryaccount@127.0.0.1:" + std::to_string(gateway_.port()),
                                [&done](const stack::RequestResult& result) { done.set_value(result); })
                  .ok());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << gateway_.log();
  const auto result = answer.get();
  EXPECT_EQ(result.status_code, 200);
  EXPECT_EQ(result.reason, "42.75");
  EXPECT_TRUE(peer_->Succeeded());
}

// sipp answers and soon hangs up; its BYE reaches the phone through the gateway.
TEST_F(PhoneThroughGateway, HearsThePeerHangUp) {
  StartPeerAndGateway("uas_answer_then_bye.xml");

  arrivals_.watch(phone_);
  stack::CallId call = stack::kInvalidId;
  ASSERT_NO_FATAL_FAILURE(CallUntilConfirmed("600", call));
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kDisconnected)) << gateway_.log();
  EXPECT_TRUE(peer_->Succeeded()) << gateway_.log();
  EXPECT_EQ(arrivals_.plain, 0);
  EXPECT_GE(arrivals_.wrapped, 3);  // 180, 200 and the BYE at least
}

// A registrar that keeps the Path and the Contact it was given, and later calls that Contact
// along that Path, reaches the phone through the gateway: the REGISTER carried a Path naming the
// gateway and a Contact at the gateway (with one hop counted), and the INVITE arrives at the
// phone addressed to the phone's own Contact again.
TEST_F(PhoneThroughGateway, IsCalledAtTheContactItRegisteredThroughPathAndContact) {
  StartPeerAndGateway("register_path_then_call_contact.xml");

  std::mutex mutex;
  std::string invite_line;
  auto hooks = sip::MakeSipWireHooks(phone_.settings);
  hooks.incoming = [&, inner = hooks.incoming](std::vector<std::uint8_t>& datagram) {
    const bool keep = inner(datagram);
    const std::string text(datagram.begin(), datagram.end());
    if (text.starts_with("INVITE ")) {
      std::lock_guard lock(mutex);
      invite_line = text.substr(0, text.find("\r\n"));
    }
    return keep;
  };
  phone_.endpoint->SetSipHooks(std::move(hooks));
  phone_.endpoint.SetOnIncoming([this](stack::CallId id) { phone_.endpoint->AnswerCall(id, 200); });
  const stack::AccountId account = phone_.AddAccount("1001", kPassword, gateway_.port());
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << gateway_.log();
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kDisconnected)) << gateway_.log();
  EXPECT_TRUE(peer_->Succeeded()) << gateway_.log();
  stack::AccountInfo info;
  ASSERT_TRUE(phone_.endpoint->GetAccountInfo(account, &info).ok());
  EXPECT_TRUE(info.registered);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(invite_line.starts_with("INVITE sip:1001@127.0.0.1:" + std::to_string(phone_.endpoint.port())))
      << invite_line;
}

}  // namespace
}  // namespace tellaro::service::testing
