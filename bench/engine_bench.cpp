// The engine against the test service on loopback, as the user meets it:
// from the login click until the account is online, and from the dial
// button until the echo number's call is confirmed. The main window runs on
// the headless backend with the null sound device.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/account_row.h"
#include "app/config_db.h"
#include "app/resource_file.h"
#include "app/startup.h"
#include "platform/headless/headless_desktop.h"
#include "tellaro/service_config.h"
#include "tests/service/service_process.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/resources.h"
#include "ui/main_dlg_wnd.h"

namespace {

using namespace tellaro;
using namespace std::chrono_literals;

constexpr char kUser[] = "2001";
constexpr char kPassword[] = "bench-pw";

// Binds a UDP port on 127.0.0.1 and lets it go again.
std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// The service on the registrar port and a phone window with its own data
// folder, ports and a logged-in account.
class Phone {
 public:
  Phone() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    ok_ = service_.add_account(kUser, kPassword, "100") == 0 &&
          service_.start({"--port", std::to_string(service::kRegistrarPort)});
    if (!ok_) return;

    StartupFolders folders;
    folders.program_folder = "/usr/bin/";
    folders.data_folder = folder_;
    PrepareDataFiles(folders);
    {
      ConfigDatabase db;
      db.Open(ConfigDbPath(folder_));
      // Ports of its own, so that it meets no other phone.
      db.Exec("update system set local_sip_port=?, local_rtp_port_start=?, log_level=0",
              {std::to_string(FreeUdpPort()), std::to_string(FreeUdpPort() & ~1)});
    }
    kit::SetBackend(&backend_);
    kit::SetResourceFolder(folder_);
    kit::SetResourceArchive(kSkinArchiveName);
    platform::SetMessageBoxService(&desktop_.message_box);
    ui::MainWindowContext context;
    context.desktop = &services_;
    context.data_folder = folder_;
    context.exit_process = [this](int) { ok_ = false; };
    context.use_sound_hardware = false;
    context.local_address = "127.0.0.1";
    window_ = new ui::CMainDlgWnd(std::move(context));
    window_->Create(nullptr, "Tellaro", ui::kMainWindowStyle, 0, 0, 0, ui::CMainDlgWnd::kWidth,
                    ui::CMainDlgWnd::kHeight);
    window_->ShowWindow(true);
    if (!ok_) return;
    backend_.AdvanceTime(1000);
    backend_.RunPending();
    window_->SetText("login_uname", kUser);
    window_->SetText("login_upwd", kPassword);
  }

  ~Phone() {
    if (window_) {
      desktop_.message_box.QueueAnswer(platform::kIdYes);
      window_->ConfirmAndQuit();
      window_->Close();
      backend_.RunPending();
    }
    platform::SetMessageBoxService(nullptr);
    kit::SetBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool ok() const { return ok_; }

  void Click(std::string_view name) {
    kit::CControlUI* control = window_->manager().FindControl(name);
    window_->manager().UpdateLayout();
    const kit::Rect pos = control->GetPos();
    backend_.Click(*window_, {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }

  // Runs posted work until `done` holds; false after 30 s.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      backend_.RunPending();
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }

  // Moves the window's clock on, firing its timers.
  void Tick(std::uint64_t ms) {
    backend_.AdvanceTime(ms);
    backend_.RunPending();
  }

  ui::CMainDlgWnd& window() { return *window_; }

 private:
  std::string folder_;
  service::testing::ServiceProcess service_;
  kit::HeadlessBackend backend_;
  platform::HeadlessDesktop desktop_;
  platform::Desktop services_ = desktop_.Services();
  ui::CMainDlgWnd* window_ = nullptr;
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
  phone.Tick(1000);
  sip::SipEngine& engine = *phone.window().engine();
  for (auto _ : state) {
    state.PauseTiming();
    phone.window().SetText("edit_dialnum", "600");
    state.ResumeTiming();
    phone.Click("btn_dial");
    if (!phone.WaitFor([&] { return engine.CurrentLine().call_state == sip::kStateConfirmed; })) {
      state.SkipWithError("the echo call was not confirmed");
      return;
    }
    state.PauseTiming();
    phone.Click("btn_hang");
    // The stack frees the call's slot once both sides have ended it.
    std::this_thread::sleep_for(1s);
    phone.Tick(3000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DialToConfirmedOnEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
