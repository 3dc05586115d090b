// The engine against the test service on loopback, as the user meets it:
// from the login click until the account is online, and from the dial
// button until the echo number's call is confirmed. The main window runs on
// the headless backend with the null sound device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "store/account_row.h"
#include "support/phone_with_service.h"

namespace {

using namespace tellaro;
using namespace std::chrono_literals;

// The service on the registrar port and a phone window with its own data
// folder and ports, the test account typed into the login form.
class Phone : public tellaro::testing::PhoneWithService {
 public:
  Phone() {
    tellaro::testing::PhoneSetup setup;
    setup.stored_account = tellaro::testing::StoredAccount::kTemplate;
    // Logging is not what is measured.
    setup.settings_sql = {"update system set log_level=0"};
    ok_ = StartService(tellaro::testing::OnRegistrarPort()) && StartPhone(setup) && exit_code_ == -1;
    if (!ok_) return;
    AdvanceWindowClock(1000);
    window_->SetText("login_uname", tellaro::testing::kUser);
    window_->SetText("login_upwd", tellaro::testing::kPassword);
  }

  bool ok() const { return ok_; }

  // A failed click shows as the wait after it failing.
  void Click(std::string_view name) { static_cast<void>(ClickOn(name)); }

  // Runs posted work, the window's clock standing still, until `done` holds;
  // false after 30 s.
  bool WaitFor(const std::function<bool()>& done) { return PhoneWithService::WaitFor(done, 30s, 0, 0ms); }

  ui::CMainDlgWnd& window() { return *window_; }

 private:
  bool ok_ = false;
};

void BM_LoginClickToOnline(benchmark::State& state) {
  Phone phone;
  if (!phone.ok()) {
    state.SkipWithError("the test service did not start (is its port taken?)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Online, the login button stays disabled; the next login starts afresh.
    Account().SetOnline(false);
    phone.window().SetEnabled("login_submit", true);
    state.ResumeTiming();
    phone.Click("login_submit");
    if (!phone.WaitFor([] { return Account().Online(); })) {
      state.SkipWithError("the account did not come online");
      return;
    }
  }
}
BENCHMARK(BM_LoginClickToOnline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_DialToConfirmedOnEcho(benchmark::State& state) {
  Phone phone;
  if (!phone.ok()) {
    state.SkipWithError("the test service did not start (is its port taken?)");
    return;
  }
  phone.Click("login_submit");
  if (!phone.WaitFor([] { return Account().Online(); })) {
    state.SkipWithError("the account did not come online");
    return;
  }
  // The status tick puts the dial pad in place of the login panel.
  phone.AdvanceWindowClock(1000);
  sip::SipEngine& engine = *phone.window().engine();
  for (auto _ : state) {
    state.PauseTiming();
    engine.SetDialText("600");
    state.ResumeTiming();
    phone.Click("btn_dial");
    if (!phone.WaitFor([&] { return engine.CurrentLine().call_state == stack::CallState::kConfirmed; })) {
      state.SkipWithError("the echo call was not confirmed");
      return;
    }
    state.PauseTiming();
    phone.Click("btn_hang");
    // The stack frees the call's slot once both sides have ended it.
    std::this_thread::sleep_for(1s);
    phone.AdvanceWindowClock(3000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DialToConfirmedOnEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
