/*
 * Checks that an OPTIONS request to queryaccount answers with the caller's balance as the reason
 * phrase, for both wrapped and plain clients. It also checks that a challenged account first gets
 * 401 and an unknown account gets 404.
 */
#include "service_fixture.h"

namespace tellaro::service::testing {
namespace {

using BalanceTest = ServiceFixture;

TEST_F(BalanceTest, BalanceIsTheReasonPhrase) {
  for (const bool wrapped : {true, false}) {
    SCOPED_TRACE(wrapped ? "wrapped" : "plain");
    // An empty password gives a plain client and alice's password gives a wrapped one; the
    // answer's wrapped flag must match which was used.
    SipTestClient client("alice", wrapped ? kAlicePassword : "", service_.port());
    const auto answer =
        client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", wrapped ? "bal-w" : "bal-p", 1));
    ASSERT_TRUE(answer) << service_.log();
    EXPECT_EQ(answer->start_line, "SIP/2.0 200 12.5");
    EXPECT_EQ(answer->wrapped, wrapped);
  }
}

TEST_F(BalanceTest, BalanceQueryOfChallengedAccountNeedsCredentials) {
  auto client = wire_client("bob", kBobPassword);
  const auto first = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "bal-b", 1));
  ASSERT_TRUE(first) << service_.log();
  // bob's account challenges first, so only the digest-authenticated retry receives the balance of
  // 3.
  EXPECT_EQ(first->status, 401);

  const auto answer = client.authenticated("OPTIONS", "sip:queryaccount@127.0.0.1", kBobPassword);
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->start_line, "SIP/2.0 200 3");
}

TEST_F(BalanceTest, BalanceOfUnknownAccountIsNotFound) {
  auto client = plain_client("nobody");
  const auto answer = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "bal-n", 1));
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, 404);
}

}  // namespace
}  // namespace tellaro::service::testing
