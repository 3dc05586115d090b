/*
 * Checks that a request sent from an account completes with the status code and reason phrase a
 * sipp scenario replies with, once for each parameter pair. sipp gets the pair as the keys code
 * and reason. The account's registrar port is a separate unused port, and the test waits on a
 * promise that the completion callback fulfils.
 */
#include <gtest/gtest.h>

#include <future>

#include "stack_harness.h"

namespace tellaro::stack::test {
namespace {

class OptionsRequest : public ::testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(OptionsRequest, CompletionGetsCodeAndReasonPhrase) {
  TestEndpoint phone;
  const std::uint16_t port = UnusedUdpPort();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  // The code and reason of this parameter reach the scenario as the keys code and reason, so the
  // reply carries exactly what the test later expects.
  Sipp server("options_reply.xml", port,
              {"-key", "code", std::to_string(GetParam().first), "-key", "reason", GetParam().second});
  AccountId id = kInvalidId;
  // The registrar is elsewhere: only the request is under test.
  ASSERT_TRUE(phone->AddAccount({"sip:1001@" + host, "sip:127.0.0.1:" + std::to_string(UnusedUdpPort()), 100, "1001",
                                 "secret"},
                                &id)
                  .ok());
  // Carries the result from the callback into the test body, which blocks on the matching future.
  std::promise<RequestResult> done;
  ASSERT_TRUE(phone
                  ->SendRequest(id, "OPTIONS", "sip:queryaccount@" + host,
                                [&done](const RequestResult& result) { done.set_value(result); })
                  .ok());
  auto future = done.get_future();
  // Waits at most kWait; if the reply never comes, the assertion ends the test instead of get()
  // blocking.
  ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
  const RequestResult result = future.get();
  EXPECT_EQ(result.status_code, GetParam().first);
  EXPECT_EQ(result.reason, GetParam().second);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(server.Succeeded());
}

INSTANTIATE_TEST_SUITE_P(Answers, OptionsRequest,
                         ::testing::Values(std::make_pair(200, "12.5"), std::make_pair(401, "Unauthorized")));

}  // namespace
}  // namespace tellaro::stack::test
