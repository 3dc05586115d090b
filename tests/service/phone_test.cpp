// The phone's stack, speaking the wire format, against the service: it registers, reads its
// balance, and hears its own audio and digits back from the echo number.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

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

TEST(PhoneAgainstService, RegistersSeesBalanceAndHearsItselfThroughTheEchoNumber) {
  ServiceProcess service;
  ASSERT_EQ(service.add_account("dora", kPassword, "12.5"), 0);
  ASSERT_TRUE(service.start({"--expires", "60"})) << service.log();

  WirePhone phone("dora", kPassword);
  const stack::AccountId account = phone.AddAccount("dora", kPassword, service.port());
  ASSERT_TRUE(phone.endpoint.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  ASSERT_EQ(phone.endpoint.events().front().code, 200) << service.log();
  EXPECT_TRUE(service.wait_for_log("account dora registered"));
  EXPECT_EQ(query_balance(phone, account, service.port()), "200 12.5");

  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(
      phone.endpoint->MakeCall(account, "sip:600@127.0.0.1:" + std::to_string(service.port()), nullptr, &call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kConfirmed)) << service.log();
  auto audio = phone.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);

  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  EXPECT_TRUE(stack::test::HearsToneEchoed(*audio, 800, 1600, deadline)) << service.log();

  ASSERT_TRUE(phone.endpoint->DialDtmf(call, "7#").ok());
  std::string digits;
  while (digits.size() < 2 && std::chrono::steady_clock::now() < deadline + kDeadline) {
    digits += phone.endpoint->TakeReceivedDtmf(call);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(digits, "7#");

  ASSERT_TRUE(phone.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected));
  EXPECT_TRUE(service.wait_for_log("account dora charged 0.1 for 1 started minute(s); balance 12.4"));
  EXPECT_EQ(query_balance(phone, account, service.port()), "200 12.4");
  EXPECT_EQ(service.log().find(kPassword), std::string::npos);
}

// With the default codec order the phone offers G.729 first; the announcement of the early-media
// number is G.711, which the service's answer names alone, and the phone hears it.
TEST(PhoneAgainstService, HearsTheEarlyMediaAnnouncementWithTheDefaultCodecOrder) {
  ServiceProcess service;
  ASSERT_EQ(service.add_account("dora", kPassword, "12.5"), 0);
  ASSERT_TRUE(service.start({"--announcement", "10"})) << service.log();
  WirePhone phone("dora", kPassword);
  const stack::AccountId account = phone.AddAccount("dora", kPassword, service.port());
  stack::CallId call = stack::kInvalidId;
  ASSERT_TRUE(
      phone.endpoint->MakeCall(account, "sip:603@127.0.0.1:" + std::to_string(service.port()), nullptr, &call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kEarly)) << service.log();
  auto audio = phone.endpoint->CallAudio(call);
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
  EXPECT_GT(stack::test::LoudestTone(received, 950, audio->ClockRate(), frame * 5, frame), 4000) << service.log();
  ASSERT_TRUE(phone.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected));
}

}  // namespace
}  // namespace tellaro::service::testing
