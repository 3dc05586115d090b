/*
 * Exercises the service's registrar over UDP with the fixture's alice and bob accounts, in both
 * the wrapped and the plain form. A REGISTER without credentials must draw a 401 with a nonce, and
 * the digest answer to it a 200 whose Expires is capped by the fixture's --expires 30. A wrong
 * password gets 403, and an unknown account or a mismatched identity under a known key gets 404.
 * Malformed datagrams are logged and dropped without blocking the next request, and passwords
 * never reach the log. A sipp run checks that nonces survive sustained load.
 */
#include <cstdlib>

#include "child_process.h"
#include "service/wire_codec.h"
#include "service_fixture.h"
#include "support/read_file.h"
#include "support/unused_udp_port.h"

namespace tellaro::service::testing {
namespace {

using RegistrarTest = ServiceFixture;

// One form of the register exchange: `wrapped` chooses between alice's key and an empty key for
// the client, and `name` becomes the suffix of the test's name.
struct RegisterCase {
  const char* name;
  bool wrapped;
};

class RegisterTest : public ServiceFixture, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTest, ChallengesThenGrantsAtMostTheConfiguredInterval) {
  // An empty key makes the client speak plain SIP; each answer must come back in the same form as
  // the request.
  SipTestClient client("alice", GetParam().wrapped ? kAlicePassword : "", service_.port());
  const std::string uri = client.registrar_uri();

  // The first REGISTER carries no Authorization, so it can only be challenged; the second reuses
  // the Call-ID with CSeq 2, so both belong to one registration.
  const auto challenge = client.transact(client.request("REGISTER", uri, "reg-1", 1, "Expires: 100\r\n"));
  ASSERT_TRUE(challenge) << service_.log();
  EXPECT_EQ(challenge->status, 401);
  EXPECT_EQ(challenge->wrapped, GetParam().wrapped);
  const std::string nonce = challenge->header_parameter("WWW-Authenticate", "nonce");
  ASSERT_FALSE(nonce.empty());

  const auto accepted = client.transact(
      client.request("REGISTER", uri, "reg-1", 2,
                     "Expires: 100\r\n" + digest_authorization("alice", kAlicePassword,
                                                               challenge->header_parameter("WWW-Authenticate", "realm"),
                                                               nonce, "REGISTER", uri)));
  ASSERT_TRUE(accepted) << service_.log();
  EXPECT_EQ(accepted->status, 200);
  EXPECT_EQ(accepted->wrapped, GetParam().wrapped);
  // The client asks for 100 seconds, but the fixture started the service with --expires 30, so the
  // grant is cut down to 30.
  EXPECT_EQ(accepted->header("Expires"), "30");
  // The stored binding must point back at the port this client registered from.
  EXPECT_NE(accepted->header("Contact").find(std::to_string(client.port())), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, RegisterTest,
                         ::testing::Values(RegisterCase{"wrapped", true}, RegisterCase{"plain", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RegistrarTest, WrongDigestPasswordIsForbidden) {
  auto client = wire_client("alice", kAlicePassword);
  // The digest is computed with a password other than alice's. The datagram still deciphers under
  // her key, so the 403 comes back wrapped.
  const auto answer = client.authenticated("REGISTER", client.registrar_uri(), "not-the-password");
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, 403);
  EXPECT_TRUE(answer->wrapped);
}

TEST_F(RegistrarTest, UnknownAccountIsNotFound) {
  // No account is named "nobody", so the service answers 404 instead of issuing a challenge.
  auto client = plain_client("nobody");
  const auto answer = client.transact(client.request("REGISTER", client.registrar_uri(), "reg-404", 1));
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, 404);
}

TEST_F(RegistrarTest, KnownKeyButUnknownIdentityIsNotFound) {
  // The datagram deciphers under alice's key, but asks to register someone else.
  SipTestClient stranger("nobody", kAlicePassword, service_.port());
  // The SIP text names "nobody", but WrapSip below wraps it under alice's name and key. The
  // wrapper's identity and the identity inside it therefore differ.
  const std::string text = stranger.request("REGISTER", stranger.registrar_uri(), "reg-x", 1);
  const auto wrapped = WrapSip("alice", kAlicePassword, text);
  ASSERT_TRUE(wrapped);
  stranger.send_raw(*wrapped);
  const auto answer = stranger.receive();
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, 404);
  // The answer is wrapped because the request deciphered, even though its identity was refused.
  EXPECT_TRUE(answer->wrapped);
}

// Each bad datagram is dropped; a good request right after it still gets its answer, which is
// then the first thing that comes back.
TEST_F(RegistrarTest, BadDatagramsAreLoggedAndDropped) {
  SipTestClient client("alice", kAlicePassword, service_.port());
  const std::string options = client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "bad-1", 1);
  // Each entry fails at a different stage of handling: a marker with nothing after it, a header
  // too short, a user length reaching past the end, a user with no account, the right user under a
  // wrong key, unwrapped text that is not SIP, truncated SIP, and an empty datagram.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad{
      {"marker only", {0x4B, 0x53}},
      {"header cut short", {0x4B, 0x53, 0, 0, 0, 1, 0, 9}},
      {"user length past the end", {0x4B, 0x53, 0, 0, 0, 1, 0, 9, 0, 200, 'a'}},
      {"unknown user", *WrapSip("mallory", "whatever", options)},
      {"wrong key", *WrapSip("alice", "wrong-key", options)},
      {"not SIP", {'h', 'e', 'l', 'l', 'o', '\r', '\n', '\r', '\n'}},
      {"cut SIP", {'I', 'N', 'V', 'I', 'T', 'E', ' ', 's', 'i', 'p'}},
      {"empty", {}},
  };
  for (const auto& [name, bytes] : bad) {
    // Names the case in any failure raised while its datagram is sent.
    SCOPED_TRACE(name);
    client.send_raw(bytes);
  }
  // Sends 64 random datagrams of 1 to 1400 bytes, each starting with the two marker bytes so that
  // all of them take the unwrapping path. std::rand is never seeded here, so every run sends the
  // same bytes.
  for (int i = 0; i < 64; ++i) {
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(1 + std::rand() % 1400));
    for (auto& byte : noise) {
      byte = static_cast<std::uint8_t>(std::rand());
    }
    noise[0] = 0x4B;
    noise[1] = 0x53;
    client.send_raw(noise);
  }
  const auto answer = client.transact(options);
  ASSERT_TRUE(answer) << service_.log();
  EXPECT_EQ(answer->status, 200);
  // These log lines show that the unknown-user, wrong-key and short-header rejections were each
  // reached, not just silently ignored.
  EXPECT_TRUE(service_.wait_for_log("no account named 'mallory'"));
  EXPECT_TRUE(service_.wait_for_log("not SIP under the key of 'alice'"));
  EXPECT_TRUE(service_.wait_for_log("wrapped header cut short"));
}

TEST_F(RegistrarTest, LogNeverShowsPasswords) {
  auto client = wire_client("alice", kAlicePassword);
  const auto answer = client.authenticated("REGISTER", client.registrar_uri(), kAlicePassword);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(service_.wait_for_log("account alice registered"));
  // The password must not appear in the log even after a successful registration has been logged.
  EXPECT_EQ(service_.log().find(kAlicePassword), std::string::npos);
}

// sipp registers 1 000 times a second for 20 s, each time answering a fresh challenge: every nonce
// must still be known when its answer arrives, however many others were handed out meanwhile.
TEST_F(RegistrarTest, SustainedRegisterLoadLosesNoNonce) {
  const std::filesystem::path folder = service_.data_folder();
  // Passes -r 1000 calls a second and -m 20000 calls in all, which gives about 20 s of load. The
  // -s, -au and -ap options supply the user and the digest credentials, and sipp's output is
  // captured in the service's data folder.
  const pid_t sipp = spawn_process("sipp",
                                   {"127.0.0.1:" + std::to_string(service_.port()),
                                    "-sf",
                                    std::string(TELLARO_SOURCE_DIR) + "/tests/service/sipp/register_digest.xml",
                                    "-i",
                                    "127.0.0.1",
                                    "-p",
                                    std::to_string(tellaro::testing::UnusedUdpPort()),
                                    "-s",
                                    "alice",
                                    "-au",
                                    "alice",
                                    "-ap",
                                    kAlicePassword,
                                    "-r",
                                    "1000",
                                    "-m",
                                    "20000",
                                    "-nostdin",
                                    "-timeout",
                                    "150s"},
                                   folder / "sipp.out", folder / "sipp.err");
  ASSERT_GT(sipp, 0);
  // The 180 s wait exceeds sipp's own 150 s timeout, so sipp's exit status decides the outcome;
  // its captured output is attached on failure.
  EXPECT_EQ(wait_process(sipp, std::chrono::seconds(180)), 0)
      << tellaro::testing::ReadFile(folder / "sipp.out") << tellaro::testing::ReadFile(folder / "sipp.err");
}

}  // namespace
}  // namespace tellaro::service::testing
