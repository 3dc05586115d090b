// A running service with two accounts: alice (balance 12.5) and bob (balance 3, balance queries
// challenged). Short timers keep call-backs and announcements quick.
#pragma once

#include <gtest/gtest.h>

#include "service_process.h"
#include "sip_test_client.h"

namespace tellaro::service::testing {

inline constexpr const char* kAlicePassword = "alice-secret";
inline constexpr const char* kBobPassword = "bob-secret";

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(service_.add_account("alice", kAlicePassword, "12.5"), 0);
    ASSERT_EQ(service_.add_account("bob", kBobPassword, "3", true), 0);
    ASSERT_TRUE(service_.start({"--expires", "30", "--callback-delay", "1", "--announcement", "1"})) << service_.log();
  }

  void TearDown() override {
    if (service_.running()) {
      EXPECT_EQ(service_.stop(), 0) << service_.log();
    }
  }

  SipTestClient wire_client(const std::string& user, const std::string& key) {
    return SipTestClient(user, key, service_.port());
  }
  SipTestClient plain_client(const std::string& user) { return SipTestClient(user, "", service_.port()); }

  // A call from alice to the echo number, answered and acknowledged.
  struct EchoCall {
    std::string call_id;
    std::string target;  // the service's Contact, where the call's later requests go
    std::string to;      // the answer's To, with the service's tag
    std::uint16_t service_media = 0;
  };
  // `client` speaks for alice; the call's audio on her side is at `media`.
  void CallEchoNumber(SipTestClient& client, const UdpSocket& media, EchoCall& call) {
    const auto answer = client.authenticated("INVITE", "sip:600@127.0.0.1", kAlicePassword, {},
                                             test_offer(media.port()), nullptr, &call.call_id);
    ASSERT_TRUE(answer) << service_.log();
    ASSERT_EQ(answer->status, 200);
    call.target = UriOf(answer->header("Contact"));
    call.to = answer->header("To");
    call.service_media = AudioPort(answer->body);
    client.send(client.request("ACK", call.target, call.call_id, 2, {}, {}, call.to));
  }

  ServiceProcess service_;
};

}  // namespace tellaro::service::testing
