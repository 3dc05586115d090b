// The phone on a network of its own: a cable pulled and plugged back, a new
// address, a home router that forgets quiet UDP bindings, and a STUN server
// that tells the phone how the internet sees it. The phone and the service
// sit in separate network namespaces of the network lab.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/home_nat.h"
#include "support/network_host.h"
#include "support/phone_test.h"
#include "support/veth_link.h"

namespace tellaro::testing {
namespace {

// WaitFor with the window's clock standing still: the window's 60-second
// watchdog cannot be what brings the phone back.
constexpr int kClockStill = 0;
constexpr char kPhoneAddress[] = "10.20.0.2/24";
constexpr char kMovedAddress[] = "10.20.0.3/24";
constexpr char kServiceAddress[] = "10.20.0.1";

// The phone in the test's own namespace, cabled to the service's host.
class PhoneOnACable : public PhoneTest {
 protected:
  void SetUp() override {
    TELLARO_SKIP_WITHOUT_NETWORK_LAB();
    link_.emplace(here_, kPhoneAddress, service_host_, std::string(kServiceAddress) + "/24");
    ASSERT_TRUE(link_->made());
    ASSERT_TRUE(link_->DefaultRoute(LinkSide::kA));
  }

  // The service grants short registrations, so the phone refreshes every
  // few seconds and a pulled cable shows at once.
  void StartPhoneAndRegister(PhoneSetup setup = {}) {
    ASSERT_TRUE(StartServiceAt({kServiceAddress, service_host_.network_fd()}, {"--expires", "4"}));
    setup.local_address = "";
    StartPhone(setup);
    RegisterStoredAccount();
  }

  bool ServiceSaw(const std::string& text) const { return ServiceLogCount(text) > 0; }

  NetworkHost here_{NetworkHost::Here{}};
  NetworkHost service_host_;
  std::optional<VethLink> link_;
};

TEST_F(PhoneOnACable, IsOnlineAgainWithinTenSecondsOfItsCableComingBack) {
  StartPhoneAndRegister();
  ASSERT_TRUE(link_->Down(LinkSide::kA));
  // The next refresh finds no way out.
  ASSERT_TRUE(WaitFor([&] { return !Online(); }, 30s, kClockStill)) << Diagnostics();
  // Past the refresh and its first retry, as a phone whose network is gone for a while.
  std::this_thread::sleep_for(6s);
  ASSERT_FALSE(Online());

  ASSERT_TRUE(link_->Up(LinkSide::kA));
  EXPECT_TRUE(WaitFor([&] { return Online(); }, 10s, kClockStill)) << Diagnostics();
}

TEST_F(PhoneOnACable, RegistersItsNewAddressWithinTenSecondsAndCallsFromIt) {
  StartPhoneAndRegister();
  ASSERT_TRUE(ServiceSaw("registered at sip:2001@10.20.0.2:")) << Diagnostics();

  ASSERT_TRUE(link_->ChangeAddress(LinkSide::kA, kMovedAddress));
  EXPECT_TRUE(WaitFor([&] { return Online() && ServiceSaw("registered at sip:2001@10.20.0.3:"); }, 10s, kClockStill))
      << Diagnostics();
  CallAndWaitUntilConnected(kEchoNumber);
  HangUpAndWaitUntilFree();
}

TEST_F(PhoneOnACable, CallUnderWayWhenTheAddressChangesEndsAndKeepsItsLength) {
  StartPhoneAndRegister();
  CallAndWaitUntilConnected(kEchoNumber);
  std::this_thread::sleep_for(2500ms);

  ASSERT_TRUE(link_->ChangeAddress(LinkSide::kA, kMovedAddress));
  ASSERT_TRUE(WaitFor([&] { return !LineBusy(); }, 10s)) << Diagnostics();
  ASSERT_TRUE(WaitForLastCallLength());
  const auto history = History();
  ASSERT_FALSE(history.empty());
  EXPECT_GE(history.back().length, 2);
  EXPECT_TRUE(WaitFor([&] { return Online(); }, 10s, kClockStill)) << Diagnostics();
}

TEST_F(PhoneOnACable, UnusableStunServerIsReportedOnceAndThePhoneRegistersWithoutIt) {
  PhoneSetup setup;
  // Nothing answers there.
  setup.settings_sql = {std::string("update system set stun_srv='") + kServiceAddress + ":3478'"};
  StartPhoneAndRegister(setup);
  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, SkinText("uistr_stun_err"));
  EXPECT_TRUE(ServiceSaw("registered at sip:2001@10.20.0.2:")) << Diagnostics();
}

// The phone in a home behind a router that masquerades and forgets a quiet
// UDP binding after 30 s; the service on the internet side.
class PhoneBehindARouter : public PhoneTest {
 protected:
  void SetUp() override {
    TELLARO_SKIP_WITHOUT_NETWORK_LAB();
    nat_.emplace();
    ASSERT_TRUE(nat_->made());
    ASSERT_TRUE(nat_->SetUdpTimeout(30s));
    inside_.emplace(nat_->home_);
    ASSERT_TRUE(inside_->ok());
  }
  void TearDown() override {
    PhoneTest::TearDown();
    inside_.reset();
  }

  void StartPhoneAndRegister(const std::vector<std::string>& service_arguments, PhoneSetup setup = {}) {
    ASSERT_TRUE(StartServiceAt({nat_->InternetAddress(), nat_->internet_.network_fd()}, service_arguments));
    setup.local_address = "";
    StartPhone(setup);
    RegisterStoredAccount();
  }

  std::optional<HomeNat> nat_;
  std::optional<InsideHost> inside_;
};

// The call back comes well after the router forgot the binding of the last
// REGISTER (about 90 s after the first): only the phone's keep-alive holds it.
TEST_F(PhoneBehindARouter, CallFromTheServiceTwoMinutesAfterRegistrationRings) {
  StartPhoneAndRegister({"--callback-delay", "140"});
  Dial("604");
  ASSERT_TRUE(WaitFor([&] { return ServiceLogCount("calling 2001 back at") > 0; }, 200s)) << Diagnostics();
  EXPECT_TRUE(WaitFor([&] { return History().size() == 2 && History()[1].type == 2; }, 30s)) << Diagnostics();
  EXPECT_FALSE(Text("stat_callin").empty());
}

TEST_F(PhoneBehindARouter, StunServerPutsThePublicAddressIntoContactAndSdp) {
  NetworkHost& internet = nat_->internet_;
  const std::string stun_address = nat_->InternetAddress();
  const pid_t stun = internet.Spawn("turnserver",
                                    {"-n", "--stun-only", "--no-cli", "--no-tls", "--no-dtls", "--listening-ip",
                                     stun_address, "--listening-port", "3478", "--log-file", "stdout"},
                                    home_.path() + "/stun.out", home_.path() + "/stun.err");
  ASSERT_GT(stun, 0);
  // The server is up once it answers on its port.
  ASSERT_TRUE(internet.Command(
      "sh", {"-c", "for i in $(seq 50); do ss -Hlun 'sport = :3478' | grep -q . && exit 0; sleep 0.1; done; exit 1"}));

  PhoneSetup setup;
  setup.settings_sql = {"update system set stun_srv='" + stun_address + ":3478'"};
  StartPhoneAndRegister({}, setup);
  EXPECT_TRUE(desktop_.message_box.TakeShown().empty());
  const std::string public_contact = "registered at sip:2001@" + nat_->PublicAddress() + ":";
  EXPECT_GT(ServiceLogCount(public_contact), 0u) << Diagnostics();

  CallAndWaitUntilConnected(kEchoNumber);
  EXPECT_GT(ServiceLogCount("c=IN IP4 " + nat_->PublicAddress()), 0u) << Diagnostics();
  EXPECT_EQ(ServiceLogCount("c=IN IP4 " + nat_->HomeAddress()), 0u) << Diagnostics();
  HangUpAndWaitUntilFree();
}

}  // namespace
}  // namespace tellaro::testing
