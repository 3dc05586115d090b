// Outgoing and incoming calls against the test service's numbers, with what
// the main window shows and what the call history keeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "store/account_row.h"
#include "ui/kit/combo.h"
#include "ui/skin_text_format.h"
#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

constexpr char kBalanceQuery[] = "OPTIONS sip:queryaccount@";

class Calls : public PhoneTest {
 protected:
  void StartRegisteredPhone(const std::vector<std::string>& service_arguments) {
    StartService(service_arguments);
    StartPhone();
    RegisterStoredAccount();
    // The registration's balance query has been answered.
    ASSERT_TRUE(WaitFor([&] { return Text("acnt_balance") == "余额：12.50"; })) << Diagnostics();
  }

  void HangUp() {
    ClickOn("btn_hang");
    ASSERT_TRUE(WaitFor([&] { return !LineBusy(); })) << Diagnostics();
  }

  // Waits until the call has ended: the line is free, the dial display
  // reset, the balance query of its end sent and its length written.
  void WaitForCallEnd(std::size_t queries_before, bool connected) {
    ASSERT_TRUE(WaitFor([&] {
      const auto rows = History();
      return !LineBusy() && Text("edit_dialnum").empty() && Text("stat_callout").empty() &&
             ServiceLogCount(kBalanceQuery) > queries_before && !rows.empty() &&
             (!connected || rows.back().length >= 2);
    })) << Diagnostics();
  }

  std::string IncomingNotice(const std::string& number) {
    return ui::FormatSkinText(SkinText("uistr_call_callin"), number);
  }
};

struct OutgoingCall {
  std::string name;
  std::string number;
  std::string progress_key;  // stat_callout while the call is being set up; empty: none to check
  int progress_answered;     // history's answered value at that point
  bool connects;
  int final_answered;
};

void PrintTo(const OutgoingCall& call, std::ostream* out) { *out << call.number; }

class OutgoingCalls : public Calls, public ::testing::WithParamInterface<OutgoingCall> {};

TEST_P(OutgoingCalls, FollowTheCallAndWriteTheHistory) {
  const OutgoingCall& c = GetParam();
  StartRegisteredPhone({"--announcement", "1"});
  const std::size_t queries = ServiceLogCount(kBalanceQuery);

  Dial(c.number);
  EXPECT_TRUE(LineBusy() || !c.connects);
  if (!c.progress_key.empty()) {
    ASSERT_TRUE(WaitFor([&] { return Text("stat_callout") == SkinText(c.progress_key); })) << Diagnostics();
    const auto rows = History();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].answered, c.progress_answered);
  }
  if (c.connects) {
    ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; })) << Diagnostics();
    EXPECT_NE(Text("stat_callout").find("00:00:0"), std::string::npos) << Text("stat_callout");
    HangUp();
  } else if (c.final_answered == 2) {
    // It rings until the caller gives up.
    HangUp();
  }
  WaitForCallEnd(queries, c.connects);

  const auto rows = History();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, c.number);
  EXPECT_EQ(rows[0].type, 1);
  EXPECT_EQ(rows[0].answered, c.final_answered);
  if (!c.connects) {
    EXPECT_EQ(rows[0].length, 0);
  }
  EXPECT_EQ(ServiceLogCount(kBalanceQuery), queries + 1) << "one balance query per call";
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutgoingCalls,
    ::testing::Values(OutgoingCall{"ringing_180", "601", "uistr_call_ring", 2, false, 2},
                      OutgoingCall{"early_media_183_then_answer", "603", "uistr_call_tone", 3, true, 1},
                      OutgoingCall{"answered_echo", "600", "", 0, true, 1},
                      OutgoingCall{"unknown_number_404", "6099", "", 0, false, 0}),
    [](const ::testing::TestParamInfo<OutgoingCall>& case_info) { return case_info.param.name; });

TEST_F(Calls, DialButtonDoesNothingWithoutANumber) {
  StartRegisteredPhone({});
  ClickOn("btn_dial");
  EXPECT_FALSE(LineBusy());
  EXPECT_TRUE(History().empty());
}

// The service's number 604 refuses the call and calls the phone back.
TEST_F(Calls, IncomingCallRingsAndIsAnsweredWithTheDialButton) {
  StartRegisteredPhone({"--callback-delay", "1"});
  Dial("604");
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == IncomingNotice("604"); })) << Diagnostics();
  EXPECT_TRUE(LineBusy());
  EXPECT_EQ(Text("edit_dialnum"), "604");
  EXPECT_TRUE(Control("edit_dialnum")->IsVisible());
  ASSERT_TRUE(WaitFor([&] { return History().size() == 2 && History()[1].answered == 2; })) << Diagnostics();
  EXPECT_EQ(History()[1].type, 2);

  ClickOn("btn_dial");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << Diagnostics();
  EXPECT_EQ(Text("stat_callin"), "") << "an answered call's notice goes away";
  EXPECT_TRUE(service_.wait_for_log("call of 2001 connected"));
  EXPECT_EQ(History()[1].answered, 1);
  HangUp();
}

TEST_F(Calls, AbandonedIncomingCallIsAnnouncedAsMissed) {
  StartRegisteredPhone({"--callback-delay", "1", "--callback-ring", "2"});
  Dial("604");
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == IncomingNotice("604"); })) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == "604 " + SkinText("uistr_call_str_ms"); }))
      << Diagnostics();
  EXPECT_FALSE(LineBusy());
  const auto rows = History();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].number, "604");
  EXPECT_EQ(rows[1].type, 2);
  EXPECT_EQ(rows[1].answered, 2);
  EXPECT_EQ(rows[1].length, 0);
}

// The service's call-back reaches the phone while a call to the echo number
// is up: it is refused as busy and announced as missed, and the call goes on.
TEST_F(Calls, SecondIncomingCallIsRefusedAndAnnouncedAsMissed) {
  StartRegisteredPhone({"--callback-delay", "5"});
  Dial("604");
  ASSERT_TRUE(WaitFor([&] { return !LineBusy() && Text("edit_dialnum").empty(); })) << Diagnostics();
  Dial("600");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << Diagnostics();
  ASSERT_EQ(Text("stat_callin"), "") << "the call-back came before the call was up";
  const std::size_t queries = ServiceLogCount(kBalanceQuery);

  const std::string missed = ui::FormatSkinText(SkinText("uistr_call_missing"), "604");
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == missed; })) << Diagnostics();
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended (486 Busy Here)")) << Diagnostics();
  // The refused call's end has been handled too.
  ASSERT_TRUE(WaitFor([&] { return ServiceLogCount(kBalanceQuery) > queries; })) << Diagnostics();
  AdvanceWindowClock(2500);

  auto rows = History();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].number, "604");
  EXPECT_EQ(rows[2].type, 2);
  EXPECT_EQ(rows[2].answered, 0);
  EXPECT_EQ(rows[2].length, 0);

  // The call to the echo number goes on, its sound included.
  EXPECT_TRUE(LineBusy());
  EXPECT_EQ(window_->engine()->CurrentLine().call_state, stack::CallState::kConfirmed);
  EXPECT_EQ(Text("edit_dialnum"), "600");
  EXPECT_EQ(Text("stat_callin"), missed);
  ClickOn("btn_num_5");
  EXPECT_TRUE(service_.wait_for_log("DTMF digit 5 received")) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 2; })) << Diagnostics();
  EXPECT_NE(Text("stat_callout").find("00:00:0"), std::string::npos) << Text("stat_callout");

  const std::size_t queries_before_end = ServiceLogCount(kBalanceQuery);
  HangUp();
  WaitForCallEnd(queries_before_end, false);
  ASSERT_TRUE(WaitFor([&] { return History()[1].length >= 2; })) << Diagnostics();
  rows = History();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].number, "600");
  EXPECT_EQ(rows[1].answered, 1);
}

// With only G.729 enabled, the service's call-back offering G.711 has nothing
// in common with the phone: it is refused with 488 without ringing and kept
// as a refused incoming call.
TEST_F(Calls, IncomingCallWithNoCodecInCommonIsRefusedAndKept) {
  StartService({"--callback-delay", "1"});
  PhoneSetup setup;
  setup.settings_sql = {"update system set codec='G729'"};
  StartPhone(setup);
  RegisterStoredAccount();
  Dial("604");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended (488 Not Acceptable Here)")) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return History().size() == 2; })) << Diagnostics();
  const auto rows = History();
  EXPECT_EQ(rows[1].number, "604");
  EXPECT_EQ(rows[1].type, 2);
  EXPECT_EQ(rows[1].answered, 0);
  EXPECT_EQ(rows[1].length, 0);
  EXPECT_NE(Text("stat_callin"), IncomingNotice("604")) << "it never rang";
}

// The Call-IDs of the answers with `status_line` that the phone's log shows it
// sent (the log holds SIP as plain text, before it is wrapped for the wire).
std::set<std::string> AnsweredCallIds(const std::string& log, const std::string& status_line) {
  std::set<std::string> ids;
  for (std::size_t at = log.find(status_line); at != std::string::npos; at = log.find(status_line, at + 1)) {
    const std::size_t id = log.find("Call-ID: ", at);
    if (id != std::string::npos) ids.insert(log.substr(id + 9, log.find_first_of("\r\n", id) - id - 9));
  }
  return ids;
}

// A UDP socket on one loopback address that sends INVITEs to the phone.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(const char* address) : address_(address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
  }
  ~LoopbackPeer() { ::close(fd_); }

  void SendInvite(std::uint16_t phone_port, int n) const {
    const std::string self = address_ + ":" + std::to_string(port_);
    const std::string text = "INVITE sip:" + std::string(kUser) + "@127.0.0.1:" + std::to_string(phone_port) +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP " + self + ";branch=z9hG4bK-forged-" + std::to_string(n) +
                             "\r\nMax-Forwards: 70\r\nFrom: \"Bank Security\" <sip:8008@127.0.0.1>;tag=f" +
                             std::to_string(n) + "\r\nTo: <sip:" + kUser + "@127.0.0.1>\r\nCall-ID: forged-" +
                             std::to_string(n) + "@" + address_ + "\r\nCSeq: 1 INVITE\r\nContact: <sip:8008@" +
                             self + ">\r\nContent-Length: 0\r\n\r\n";
    sockaddr_in phone{};
    phone.sin_family = AF_INET;
    phone.sin_port = htons(phone_port);
    ::inet_pton(AF_INET, "127.0.0.1", &phone.sin_addr);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&phone), sizeof phone);
  }

 private:
  std::string address_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A call forged from another address of the machine is refused with 403 and
// leaves no trace; the same INVITE from the registrar's address rings.
TEST_F(Calls, OnlyTheRegistrarsAddressMayCall) {
  StartRegisteredPhone({});
  const std::size_t rows_before = History().size();
  constexpr int kForged = 200;
  LoopbackPeer stranger("127.0.0.77");
  const auto refused = [&] { return AnsweredCallIds(PhoneLog(), "SIP/2.0 403 Forbidden"); };
  // Like any sender over UDP, the stranger repeats what the full socket buffer dropped.
  for (int round = 0; round < 5 && refused().size() < kForged; ++round) {
    const auto answered = refused();
    for (int n = 0; n < kForged; ++n) {
      if (answered.contains("forged-" + std::to_string(n) + "@127.0.0.77")) continue;
      stranger.SendInvite(sip_port_, n);
      std::this_thread::sleep_for(1ms);
    }
    WaitFor([&] { return refused().size() == kForged; }, 3s);
  }
  EXPECT_EQ(refused().size(), static_cast<std::size_t>(kForged));
  WaitFor([] { return false; }, 1s);
  EXPECT_FALSE(LineBusy());
  EXPECT_EQ(Text("stat_callin"), "");
  EXPECT_EQ(History().size(), rows_before);
  EXPECT_NE(PhoneLog().find("INVITE from 127.0.0.77:"), std::string::npos);

  LoopbackPeer registrar_host("127.0.0.1");
  registrar_host.SendInvite(sip_port_, kForged);
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == IncomingNotice("8008"); })) << Diagnostics();
  EXPECT_TRUE(LineBusy());
}

// A burst of calls from one number while its first call rings: each is
// refused as busy, and together with the unanswered first call they are one
// missed call in the history.
TEST_F(Calls, MissedCallsFromOneNumberWithinAMinuteShareOneRow) {
  StartRegisteredPhone({});
  const std::size_t rows_before = History().size();
  LoopbackPeer registrar_host("127.0.0.1");
  registrar_host.SendInvite(sip_port_, 0);
  ASSERT_TRUE(WaitFor([&] { return Text("stat_callin") == IncomingNotice("8008"); })) << Diagnostics();
  constexpr int kBurst = 20;
  for (int n = 1; n <= kBurst; ++n) registrar_host.SendInvite(sip_port_, n);
  ASSERT_TRUE(WaitFor([&] { return AnsweredCallIds(PhoneLog(), "SIP/2.0 486 Busy Here").size() == kBurst; }))
      << Diagnostics();
  HangUp();
  ASSERT_TRUE(WaitFor([&] { return History().size() == rows_before + 1; }, 10s)) << History().size();
  const auto rows = History();
  EXPECT_EQ(rows.back().number, "8008");
  EXPECT_EQ(rows.back().type, 2);
  EXPECT_EQ(rows.back().length, 0);
}

// The end of the busy tone resets the display: what the user puts there
// while it still sounds is the next number and must stay.
class BusyToneCalls : public Calls {
 protected:
  // An echo call hung up, with the busy tone's timer running.
  void EndACallIntoTheBusyTone() {
    StartRegisteredPhone({});
    Dial("600");
    ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << Diagnostics();
    const std::size_t queries = ServiceLogCount(kBalanceQuery);
    HangUp();
    WaitForCallEnd(queries, false);
    // The call's end posts the tone's timer to the window before it writes the
    // call's length: once the length is there, one more round of the window's
    // posted work has started the timer the next number must stop.
    ASSERT_TRUE(WaitForLastCallLength()) << Diagnostics();
    int looks = 0;
    ASSERT_TRUE(WaitFor([&] { return ++looks == 2; }, 10s, 0));
  }
};

TEST_F(BusyToneCalls, DigitsTypedDuringItStayAfterIt) {
  ASSERT_NO_FATAL_FAILURE(EndACallIntoTheBusyTone());
  ClickOn("btn_num_6");
  ClickOn("btn_num_0");
  AdvanceWindowClock(2500);
  EXPECT_EQ(Text("edit_dialnum"), "60");
  EXPECT_TRUE(Control("edit_dialnum")->IsVisible());
}

TEST_F(BusyToneCalls, ARecentCallPickedDuringItStaysAfterIt) {
  ASSERT_NO_FATAL_FAILURE(EndACallIntoTheBusyTone());
  auto* recent = dynamic_cast<kit::CComboUI*>(Control("last_callhis_list"));
  ASSERT_NE(recent, nullptr);
  ClickOn("last_callhis_list");
  backend_.KeyPress(*window_, kit::VK_DOWN);
  backend_.KeyPress(*window_, kit::VK_RETURN);
  ASSERT_EQ(Text("edit_dialnum"), "600");
  AdvanceWindowClock(2500);
  EXPECT_EQ(Text("edit_dialnum"), "600");
  ASSERT_GE(recent->GetCurSel(), 0);
  EXPECT_EQ(recent->GetItemAt(recent->GetCurSel())->GetText(), "600");
  EXPECT_TRUE(recent->IsVisible());
}

// Hanging up and dialling again at once: the call that was just hung up is
// still being ended with the far end while the next one goes out.
TEST_F(Calls, RedialRightAfterHangingUpConnectsAgain) {
  StartRegisteredPhone({});
  Dial("600");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << Diagnostics();
  // The stack's lock, held across hanging up and dialling, keeps the first
  // call's last event from being handled before the next call goes out.
  window_->engine()->ChangeAccount([&](AccountRow&) {
    ClickOn("btn_hang");
    Dial("600");
    EXPECT_TRUE(LineBusy()) << Diagnostics();
  });
  ASSERT_TRUE(WaitFor([&] {
    return window_->engine()->CurrentLine().call_state == stack::CallState::kConfirmed &&
           window_->engine()->CurrentCallSeconds() >= 1;
  })) << Diagnostics();
  EXPECT_EQ(ServiceLogCount("call from 2001 to 600 (echo): 200 OK"), 2u);
  ClickOn("btn_num_7");
  EXPECT_TRUE(service_.wait_for_log("DTMF digit 7 received")) << Diagnostics();

  const std::size_t queries = ServiceLogCount(kBalanceQuery);
  HangUp();
  WaitForCallEnd(queries, false);
  ASSERT_TRUE(WaitFor([&] {
    const auto rows = History();
    return rows.size() == 2 && rows[0].length >= 1 && rows[1].length >= 1;
  })) << Diagnostics();
  for (const HistoryRow& row : History()) {
    EXPECT_EQ(row.number, "600");
    EXPECT_EQ(row.type, 1);
    EXPECT_EQ(row.answered, 1);
  }
  EXPECT_EQ(ServiceLogCount("call of 2001 ended"), 2u) << Diagnostics();
}

}  // namespace
}  // namespace tellaro::testing
