/*
 * Checks account registration against sipp registrars that run scripted scenarios on an unused
 * loopback UDP port, plus transport errors and endpoint creation. Each registration test adds an
 * account to a TestEndpoint and waits for a registration-state event. It then asks sipp whether
 * its scenario passed and reads the account's last status through GetAccountInfo.
 */
#include <gtest/gtest.h>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

// The account's address and registrar both point at the loopback port; only the password differs
// between tests.
AccountConfig AccountFor(std::uint16_t registrar_port, const std::string& password) {
  const std::string host = "127.0.0.1:" + std::to_string(registrar_port);
  return {"sip:1001@" + host, "sip:" + host, 100, "1001", password};
}

TEST(Registration, AnswersTheDigestChallengeThenRegisters) {
  TestEndpoint phone;
  const std::uint16_t port = UnusedUdpPort();
  // The registrar is started before the account exists, so the first REGISTER finds it listening.
  Sipp registrar("register_challenge.xml", port);
  AccountId id = kInvalidId;
  ASSERT_TRUE(phone->AddAccount(AccountFor(port, "secret"), &id).ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  // sipp fails the scenario when the second REGISTER lacks the digest answer.
  EXPECT_TRUE(registrar.Succeeded());
  AccountInfo info;
  ASSERT_TRUE(phone->GetAccountInfo(id, &info).ok());
  EXPECT_EQ(info.last_status_code, 200);
  EXPECT_TRUE(info.registered);
  // Only the final answer is reported, never the challenge.
  for (const auto& e : phone.events()) {
    if (e.kind == Event::kRegState) {
      EXPECT_EQ(e.code, 200);
    }
  }
}

class RegistrationRefused : public ::testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(RegistrationRefused, ReportsTheRegistrarsFinalAnswer) {
  TestEndpoint phone;
  const std::uint16_t port = UnusedUdpPort();
  // sipp's -key options hand the code and reason to the scenario, which replies with them.
  Sipp registrar("register_reply.xml", port,
                 {"-key", "code", std::to_string(GetParam().first), "-key", "reason", GetParam().second});
  AccountId id = kInvalidId;
  ASSERT_TRUE(phone->AddAccount(AccountFor(port, "secret"), &id).ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  EXPECT_TRUE(registrar.Succeeded());
  AccountInfo info;
  ASSERT_TRUE(phone->GetAccountInfo(id, &info).ok());
  EXPECT_EQ(info.last_status_code, GetParam().first);
  EXPECT_FALSE(info.registered);
}

INSTANTIATE_TEST_SUITE_P(Codes, RegistrationRefused,
                         ::testing::Values(std::make_pair(403, "Forbidden"), std::make_pair(404, "Not Found"),
                                           std::make_pair(503, "Service Unavailable")));

// The registrar refuses the answer to its challenge. A refusal by a fresh
// challenge is not answered again: sipp's scenario ends there, so another
// REGISTER would go unanswered and be reported as 408 much later.
class RegistrationRefusedAfterTheChallenge : public ::testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(RegistrationRefusedAfterTheChallenge, ReportsTheRefusal) {
  TestEndpoint phone;
  const std::uint16_t port = UnusedUdpPort();
  Sipp registrar("register_challenge_then_reply.xml", port,
                 {"-key", "code", std::to_string(GetParam().first), "-key", "reason", GetParam().second});
  AccountId id = kInvalidId;
  ASSERT_TRUE(phone->AddAccount(AccountFor(port, "wrong"), &id).ok());
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRegState; }));
  EXPECT_TRUE(registrar.Succeeded());
  const auto events = phone.events();
  // The first event recorded must already carry the refusal's code, not a later timeout.
  EXPECT_EQ(events.front().code, GetParam().first) << events.front().text;
  AccountInfo info;
  ASSERT_TRUE(phone->GetAccountInfo(id, &info).ok());
  EXPECT_FALSE(info.registered);
}

INSTANTIATE_TEST_SUITE_P(Codes, RegistrationRefusedAfterTheChallenge,
                         ::testing::Values(std::make_pair(401, "Unauthorized"), std::make_pair(403, "Forbidden")));

// While registered and otherwise quiet, the SIP port sends the registrar an
// OPTIONS every keep-alive period, which keeps a NAT's binding open.
TEST(Registration, KeepAliveOptionsGoToTheRegistrarWhileThePortIsQuiet) {
  TestEndpoint phone;
  const std::uint16_t port = UnusedUdpPort();
  Sipp registrar("register_then_keepalive.xml", port, {"-m", "3"});
  AccountConfig config = AccountFor(port, "secret");
  // A one-second period lets the two OPTIONS the scenario waits for arrive within a few seconds.
  config.keepalive_s = 1;
  AccountId id = kInvalidId;
  ASSERT_TRUE(phone->AddAccount(config, &id).ok());
  // Only a 200 event ends the wait, so an earlier state change does not end it.
  ASSERT_TRUE(phone.WaitFor([](const Event& e) { return e.kind == Event::kRegState && e.code == 200; }));
  // sipp's scenario ends once the REGISTER and two OPTIONS have come.
  EXPECT_TRUE(registrar.Succeeded());
}

TEST(Registration, DeletedAccountIsGoneAndUnknownIdsFail) {
  TestEndpoint phone;
  AccountId id = kInvalidId;
  ASSERT_TRUE(phone->AddAccount(AccountFor(UnusedUdpPort(), "secret"), &id).ok());
  EXPECT_TRUE(phone->DeleteAccount(id).ok());
  AccountInfo info;
  EXPECT_FALSE(phone->GetAccountInfo(id, &info).ok());
  // 0 and -1 must fail whether they were never issued or, for 0, belong to the account just
  // deleted.
  EXPECT_FALSE(phone->DeleteAccount(0).ok());
  EXPECT_FALSE(phone->DeleteAccount(-1).ok());
}

TEST(Transport, PortInUseIsItsOwnStatusClass) {
  TestEndpoint first;
  Status status;
  auto second = Endpoint::Create(&status);
  EndpointConfig config;
  config.local_address = "127.0.0.1";
  ASSERT_TRUE(second->Init(config).ok());
  // The second endpoint asks for the first's port and must get a status that IsAddressInUse tells
  // apart, not a generic failure.
  const Status taken = second->AddUdpTransport(first.port());
  EXPECT_TRUE(taken.IsAddressInUse()) << taken.text();
  std::uint16_t bound = 0;
  // Port 0 lets the system choose a free port, which is reported through bound.
  EXPECT_TRUE(second->AddUdpTransport(0, &bound).ok());
  EXPECT_NE(bound, 0);
}

TEST(Transport, UnresolvableStunServerIsAStunFailure) {
  Status status;
  auto endpoint = Endpoint::Create(&status);
  EndpointConfig config;
  config.local_address = "127.0.0.1";
  // Names under .invalid never resolve, so Init fails on the STUN lookup and must say so through
  // IsStunFailure.
  config.stun_server = "stun.invalid";
  const Status init = endpoint->Init(config);
  EXPECT_TRUE(init.IsStunFailure()) << init.text();
}

TEST(Endpoint, CreationHookRunsOnEveryCreate) {
  int runs = 0;
  // The hook captures runs by reference, so it is cleared before the test ends and later creations
  // cannot touch a dead local.
  Endpoint::SetCreationHook([&runs] { ++runs; });
  Status status;
  auto a = Endpoint::Create(&status);
  auto b = Endpoint::Create(&status);
  Endpoint::SetCreationHook(nullptr);
  // One run for each of the two Create calls, and none after the hook was cleared.
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tellaro::stack::test
