// The phone's stack, speaking the wire format, against the service: it registers, reads its
// balance, and hears its own audio and digits back from the echo number.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "phone_dial.h"
#include "service_process.h"
#include "stack/audio_probe.h"
#include "wire/wire_phone.h"

namespace tellaro::service::testing {
namespace {

using stack::test::Event;
using wire::test::WirePhone;

constexpr const char* kPassword = "dora-secret";
constexpr auto kDeadline = std::chrono::seconds(30);

// The reason phrase of the answer to a balance query.
std::string query_balance(WirePhone& phone, stack::AccountId account, std::uint16_t port) {
  std::promise<stack::RequestResult> done;
  auto answer = done.get_future();
  const auto status =
      phone.endpoint->SendRequest(account, "OPTIONS", "sip:queryaccount@127.0.0.1:" + std::to_string(port),
                                  [&done](const stack::RequestResult& result) { done.set_value(result); });
  if (!status.ok() || answer.wait_for(kDeadline) != std::future_status::ready) {
    return "no answer";
  }
  const auto result = answer.get();
  return std::to_string(result.status_code) + " " + result.reason;
}

// The service with dora's account, and the phone registering that account at it.
class PhoneAgainstService : public ::testing::Test {
 protected:
  void StartServiceAndPhone(const std::vector<std::string>& service_options) {
    ASSERT_EQ(service_.add_account("dora", kPassword, "12.5"), 0);
    ASSERT_TRUE(service_.start(service_options)) << service_.log();
    account_ = phone_.AddAccount("dora", kPassword, service_.port());
  }

  ServiceProcess service_;
  WirePhone phone_{"dora", kPassword};
  stack::AccountId account_ = stack::kInvalidId;
};

TEST_F(PhoneAgainstService, RegistersSeesBalanceAndHearsItselfThroughTheEchoNumber) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndPhone({"--expires", "60"}));
  ASSERT_TRUE(phone_.endpoint.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  ASSERT_EQ(phone_.endpoint.events().front().code, 200) << service_.log();
  EXPECT_TRUE(service_.wait_for_log("account dora registered"));
  EXPECT_EQ(query_balance(phone_, account_, service_.port()), "200 12.5");

  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(Dial(phone_, account_, "600", service_.port(), call));
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << service_.log();
  auto audio = phone_.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);

  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  EXPECT_TRUE(stack::test::HearsToneEchoed(*audio, 800, 1600, deadline)) << service_.log();

  ASSERT_TRUE(phone_.endpoint->DialDtmf(call, "7#").ok());
  std::string digits;
  while (digits.size() < 2 && std::chrono::steady_clock::now() < deadline + kDeadline) {
    digits += phone_.endpoint->TakeReceivedDtmf(call);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(digits, "7#");

  ASSERT_TRUE(phone_.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kDisconnected));
  EXPECT_TRUE(service_.wait_for_log("account dora charged 0.1 for 1 started minute(s); balance 12.4"));
  EXPECT_EQ(query_balance(phone_, account_, service_.port()), "200 12.4");
  EXPECT_EQ(service_.log().find(kPassword), std::string::npos);
}

// With the default codec order the phone offers G.729 first; the announcement of the early-media
// number is G.711, which the service's answer names alone, and the phone hears it.
TEST_F(PhoneAgainstService, HearsTheEarlyMediaAnnouncementWithTheDefaultCodecOrder) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndPhone({"--announcement", "10"}));
  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(Dial(phone_, account_, "603", service_.port(), call));
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kEarly)) << service_.log();
  auto audio = phone_.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);
  const std::size_t frame = audio->ClockRate() / 50;
  std::vector<std::int16_t> heard(frame);
  std::vector<std::int16_t> received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (audio->GetFrame(heard)) received.insert(received.end(), heard.begin(), heard.end());
  }
  // The first of its three tones, at about a third of full scale.
  EXPECT_GT(stack::test::LoudestTone(received, 950, audio->ClockRate(), frame * 5, frame), 4000) << service_.log();
  ASSERT_TRUE(phone_.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone_.endpoint.WaitForCallState(stack::CallState::kDisconnected));
}

}  // namespace
}  // namespace tellaro::service::testing
