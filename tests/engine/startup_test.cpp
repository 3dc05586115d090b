// Starting the stack when the stored settings meet trouble: the SIP port is
// taken, the STUN server does not resolve, the sound devices are gone.
#include <unistd.h>

#include <cstdlib>

#include "store/config_db.h"
#include "store/system_settings.h"
#include "support/loopback_udp.h"
#include "support/phone_test.h"
#include "support/unused_udp_port.h"

namespace tellaro::testing {
namespace {

// StackCreations counts each occurrence of this log text as one start of the stack.
constexpr char kStackCreated[] = "init velkor crypto return";

// Holds a UDP port on 127.0.0.1 for as long as it lives; the port above it is
// left unused for a phone that moves on to the next port.
class TakenPort {
 public:
  // Two unused ports are asked for so that the port above the held one is free for the phone to
  // move to. The port goes to BindLoopbackUdp by pointer, and the destructor closes the returned
  // descriptor only when it is not negative.
  TakenPort() : port_(UnusedUdpPorts(2)) { fd_ = BindLoopbackUdp(&port_); }
  ~TakenPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  // Tests assert this is non-zero before they store it as the phone's SIP port.
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

bool PortFree(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

class Startup : public PhoneTest {
 protected:
  // Each search resumes one character past the previous match, so every occurrence is counted
  // once. An empty log gives 0.
  std::size_t StackCreations() const {
    const std::string log = PhoneLog();
    std::size_t count = 0;
    for (std::size_t at = log.find(kStackCreated); at != std::string::npos; at = log.find(kStackCreated, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(Startup, PortInUseAnsweredYesRunsOnTheNextFreePortForThisRunOnly) {
  StartService();
  TakenPort taken;
  ASSERT_NE(taken.port(), 0);
  // The answer is queued before StartPhone because the port question is shown while the phone
  // starts.
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  PhoneSetup setup;
  setup.settings_sql = {"update system set local_sip_port='" + std::to_string(taken.port()) + "'"};
  StartPhone(setup);

  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, SkinText("uistr_dbrun"));
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  // Unlike the 1 of the No case below, -1 means the phone did not ask to exit.
  EXPECT_EQ(exit_code_, -1);
  // The held port is still taken, so a bound port+1 can only be the phone's.
  EXPECT_FALSE(PortFree(taken.port() + 1)) << "the phone took the next port";
  RegisterStoredAccount();
  // Both the live settings and a fresh load from the database keep the taken port, so the move to
  // the next port is not stored.
  EXPECT_EQ(Settings().local_sip_port, taken.port());
  EXPECT_EQ(LoadSettings(ConfigDb(), "").local_sip_port, taken.port());
}

// No service is started: the program ends at the question, before any registration.
TEST_F(Startup, PortInUseAnsweredNoEndsTheProgram) {
  TakenPort taken;
  ASSERT_NE(taken.port(), 0);
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  PhoneSetup setup;
  setup.stored_account = StoredAccount::kTemplate;
  setup.settings_sql = {"update system set local_sip_port='" + std::to_string(taken.port()) + "'"};
  StartPhone(setup);

  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, SkinText("uistr_dbrun"));
  EXPECT_EQ(exit_code_, 1);
  EXPECT_NE(PhoneLog().find("port in use, user canceled!"), std::string::npos) << PhoneLog();
  // A free port+1 shows the stack let go of the port it had moved to.
  EXPECT_TRUE(PortFree(taken.port() + 1)) << "the stack let its port go";
}

// The `.invalid` top-level domain never resolves. The resolver options cut each lookup to one try
// of one second.
TEST_F(Startup, UnresolvableStunServerIsReportedOnceAndTheStackRunsWithoutIt) {
  // A name server that does not answer must not hold the test up.
  setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
  StartService();
  PhoneSetup setup;
  setup.settings_sql = {"update system set stun_srv='stun.tellaro.invalid'"};
  StartPhone(setup);

  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, SkinText("uistr_stun_err"));
  EXPECT_EQ(shown[0].caption, "ERROR");
  EXPECT_EQ(shown[0].flags, platform::kMbOk | platform::kMbIconError);
  EXPECT_EQ(exit_code_, -1);
  RegisterStoredAccount();
  // A second look after registration finds no new box, so the error was shown only once.
  EXPECT_TRUE(desktop_.message_box.TakeShown().empty());
}

struct SoundDeviceNames {
  std::string name;
  std::string microphone;
  std::string speaker;
};

// gtest uses this to print the two device names in failure messages.
void PrintTo(const SoundDeviceNames& names, std::ostream* out) {
  *out << '"' << names.microphone << "\" and \"" << names.speaker << '"';
}

class MissingSoundDevices : public Startup, public ::testing::WithParamInterface<SoundDeviceNames> {};

TEST_P(MissingSoundDevices, StartTheStackTwiceThenUseTheDefaults) {
  StartService();
  PhoneSetup setup;
  setup.settings_sql = {"update system set microphone_dev='" + GetParam().microphone + "', speaker_dev='" +
                        GetParam().speaker + "'"};
  StartPhone(setup);
  // Two creations with no message box: the stack starts with the stored names and again with the
  // defaults, as the test name says.
  EXPECT_EQ(StackCreations(), 2u) << PhoneLog();
  EXPECT_TRUE(desktop_.message_box.TakeShown().empty());
  EXPECT_EQ(exit_code_, -1);
  RegisterStoredAccount();
}

// The name field becomes the test's suffix. The first case stores empty names, the second the
// names of absent devices.
INSTANTIATE_TEST_SUITE_P(Table, MissingSoundDevices,
                         ::testing::Values(SoundDeviceNames{"template_empty_names", "", ""},
                                           SoundDeviceNames{"names_of_gone_devices", "USB Headset Mic",
                                                            "USB Headset Speaker"}),
                         [](const ::testing::TestParamInfo<SoundDeviceNames>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tellaro::testing
