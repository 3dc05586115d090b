// The service as a program: its first start, the add-account command, and shutting down on a
// signal in the middle of a call.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "service_fixture.h"
#include "support/read_file.h"

namespace tellaro::service::testing {
namespace {

// Reads a whole file as text; a file that cannot be opened gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path accounts_file(const ServiceProcess& service) { return service.data_folder() / "accounts"; }

TEST(ServiceLifecycle, FirstStartCreatesTheDemoAccountAndShowsItsPasswordOnce) {
  ServiceProcess service;
  ASSERT_TRUE(service.start()) << service.log();
  // Keeps the standard output of the first start, the only one expected to show the demo password.
  const std::string first_output = service.output();
  const std::string marker = "  password ";
  const std::size_t at = first_output.find(marker);
  ASSERT_NE(at, std::string::npos) << first_output;
  // The length runs from the end of the 11-character marker to the newline; a marker at 100 and a
  // newline at 123 give 123 - 100 - 11 = 12 characters.
  const std::string password =
      first_output.substr(at + marker.size(), first_output.find('\n', at) - at - marker.size());
  EXPECT_EQ(password.size(), 12u);
  EXPECT_NE(first_output.find("  name     1001"), std::string::npos);

  // The demo account works at once, and its password stays out of the log.
  SipTestClient client("1001", password, service.port());
  const auto registered = client.authenticated("REGISTER", client.registrar_uri(), password);
  ASSERT_TRUE(registered) << service.log();
  EXPECT_EQ(registered->status, 200);
  // The service answers an OPTIONS to queryaccount with the balance as its reason phrase, 10 for
  // the demo account.
  const auto balance = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "demo-bal", 1));
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->start_line, "SIP/2.0 200 10");
  EXPECT_EQ(service.log().find(password), std::string::npos);
  EXPECT_EQ(service.stop(), 0) << service.log();

  const auto permissions = std::filesystem::status(accounts_file(service)).permissions();
  // Masking with perms::all compares only the permission bits, and they must be owner read and
  // write alone.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  ASSERT_TRUE(service.start()) << service.log();
  // The second start finds the accounts file, so it makes no demo account and repeats no password.
  EXPECT_EQ(service.output().find("demo account"), std::string::npos) << service.output();
  EXPECT_EQ(service.output().find(password), std::string::npos);
  EXPECT_EQ(service.stop(), 0) << service.log();
}

// why labels the trace, and accepted is both the expected exit status and whether the name ends up
// in the file.
struct AddCase {
  const char* why;
  const char* name;
  std::string password;
  const char* balance;
  bool accepted;
};

TEST(ServiceLifecycle, AddAccountCommandKeepsOnlyWhatTheWireCanCarry) {
  // The limits lie at 32 characters: 31 are accepted, 32 are rejected, and so are a space, three
  // decimals or a negative balance.
  const AddCase cases[] = {
      {"plain account", "erin", "erin-pass", "7.25", true},
      {"space in the name", "erin smith", "pw", "1", false},
      {"name of 32 characters", "abcdefghijklmnopqrstuvwxyz012345", "pw", "1", false},
      {"password of 32 characters", "frank", std::string(32, 'p'), "1", false},
      {"password of 31 characters", "grace", std::string(31, 'p'), "1", true},
      {"three decimals", "heidi", "pw", "1.234", false},
      {"negative balance", "ivan", "pw", "-1", false},
  };
  ServiceProcess service;
  // All cases share one data folder, so accepted accounts pile up while a rejected one must never
  // appear.
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.why);
    const int status = service.add_account(c.name, c.password, c.balance);
    EXPECT_EQ(status == 0, c.accepted);
    // The trailing tab makes the name match only a whole first field of a line.
    EXPECT_EQ(read_text(accounts_file(service)).find(std::string(c.name) + "\t") != std::string::npos, c.accepted);
  }
  // Each line holds name, password and balance separated by tabs, with the balance stored as
  // written.
  EXPECT_NE(read_text(accounts_file(service)).find("erin\terin-pass\t7.25\n"), std::string::npos);
  // The command confirms without repeating the password.
  EXPECT_EQ(read_text(service.data_folder() / "command.out").find("erin-pass"), std::string::npos);

  // An account added by the command is served, and no demo account is made beside it.
  ASSERT_TRUE(service.start()) << service.log();
  EXPECT_EQ(service.output().find("demo account"), std::string::npos);
  auto client = SipTestClient("erin", "erin-pass", service.port());
  const auto balance = client.transact(client.request("OPTIONS", "sip:queryaccount@127.0.0.1", "erin-bal", 1));
  ASSERT_TRUE(balance) << service.log();
  EXPECT_EQ(balance->start_line, "SIP/2.0 200 7.25");
  EXPECT_EQ(service.stop(), 0) << service.log();
}

// "-" as the password reads it from standard input, which keeps it out of the shell history.
TEST(ServiceLifecycle, AddAccountReadsADashPasswordFromStandardInput) {
  ServiceProcess service;
  // The newline that ends the input is not stored as part of the password.
  ASSERT_EQ(service.add_account_from_input("olga", "olga-secret\n", "4"), 0)
      << tellaro::testing::ReadFile(service.data_folder() / "command.err");
  EXPECT_NE(read_text(accounts_file(service)).find("olga\tolga-secret\t4\n"), std::string::npos);
  // Empty input gives no password, so the command fails and writes nothing.
  EXPECT_NE(service.add_account_from_input("pavel", "", "4"), 0);
  EXPECT_EQ(read_text(accounts_file(service)).find("pavel"), std::string::npos);

  ASSERT_TRUE(service.start()) << service.log();
  SipTestClient client("olga", "olga-secret", service.port());
  const auto registered = client.authenticated("REGISTER", client.registrar_uri(), "olga-secret");
  ASSERT_TRUE(registered) << service.log();
  EXPECT_EQ(registered->status, 200);
  EXPECT_EQ(service.stop(), 0) << service.log();
}

// The parameter is the signal that stop sends.
class ShutdownTest : public ServiceFixture, public ::testing::WithParamInterface<int> {};

// A signal ends an open call with BYE, charges it, and the service exits cleanly.
TEST_P(ShutdownTest, SignalEndsOpenCallsChargesThemAndExitsCleanly) {
  auto client = wire_client("alice", kAlicePassword);
  UdpSocket media;
  EchoCall call;
  ASSERT_NO_FATAL_FAILURE(CallEchoNumber(client, media, call));

  // The ACK in the log shows the call was confirmed before the signal arrives.
  ASSERT_TRUE(service_.wait_for_log("CSeq: 2 ACK"));
  const int signal = GetParam();
  std::optional<SipMessage> bye;
  // stop blocks until the service exits, so it runs on its own thread while the main thread takes
  // and answers the BYE.
  std::thread stopper([&] { EXPECT_EQ(service_.stop(signal), 0) << service_.log(); });
  // Messages other than BYE are skipped, and the loop ends when receive returns nothing.
  while ((bye = client.receive()) && bye->method != "BYE") {
  }
  if (bye) {
    // The 200 copies Via, From, To, Call-ID and CSeq from the BYE, so it matches that transaction.
    std::string ok = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
      ok += std::string(name) + ": " + bye->header(name) + "\r\n";
    }
    client.send(ok + "Content-Length: 0\r\n\r\n");
  }
  // The thread is joined before any ASSERT can return early, because destroying a joinable
  // std::thread terminates the program.
  stopper.join();
  ASSERT_TRUE(bye) << service_.log();
  EXPECT_TRUE(bye->wrapped);
  EXPECT_EQ(bye->header("Call-ID"), call.call_id);
  // The stored balance must read 12.4 after the 0.1 charge for the call's one started minute.
  EXPECT_NE(read_text(accounts_file(service_)).find("alice\t" + std::string(kAlicePassword) + "\t12.4\n"),
            std::string::npos)
      << service_.log();
  EXPECT_NE(service_.log().find("charged 0.1 for 1 started minute(s)"), std::string::npos) << service_.log();
}

// Test names carry the signal, "sigterm" or "sigint".
INSTANTIATE_TEST_SUITE_P(Signals, ShutdownTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return test.param == SIGTERM ? "sigterm" : "sigint"; });

}  // namespace
}  // namespace tellaro::service::testing
