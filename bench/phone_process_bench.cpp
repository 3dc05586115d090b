// Whole-process figures of the real phone on an X server of the benchmark's
// own: from starting the process to its first painted window, resident
// memory once logged in to the test service and idle, and CPU time idle and
// during a G.711 call with the sound on a sound server of the benchmark's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <sstream>
#include <string>
#include <thread>

#include "store/config_db.h"
#include "app/startup.h"
#include "desk_data.h"
#include "support/unused_udp_port.h"
#include "support/session_bus.h"
#include "support/sound_server.h"
#include "support/temp_folder.h"
#include "tellaro/service_config.h"
#include "tests/service/child_process.h"
#include "tests/service/service_process.h"
#include "tests/ui/main_layout_places.h"
#include "tests/ui/phone_environment.h"
#include "tests/ui/x_screen.h"
#include "ui/dialogs/address_book/dlg_addr_wnd.h"
#include "ui/dialogs/history/dlg_his_wnd.h"

namespace tellaro {
namespace {

using namespace std::chrono_literals;
using service::testing::spawn_phone;
using service::testing::spawn_process;
using service::testing::wait_process;
using ui::testing::XScreen;

// A data folder for one run of the phone, with free ports and optionally a
// remembered account; the environment points the phone at it.
void PreparePhone(const testing::TempFolder& home, const XScreen& screen, const testing::SessionBus& bus,
                  const char* user = nullptr, const char* password = nullptr,
                  const std::function<void(ConfigDatabase&)>& fill = nullptr) {
  const std::string data_home = home.File("data");
  const std::string folder = data_home + "/tellaro";
  std::filesystem::create_directories(folder);
  PrepareDataFiles({"/usr/bin/", folder});
  ConfigDatabase db;
  if (db.Open(ConfigDbPath(folder))) {
    db.Exec("update system set local_sip_port=?, local_rtp_port_start=?",
            {std::to_string(tellaro::testing::UnusedUdpPort()),
             std::to_string(tellaro::testing::UnusedUdpPorts(tellaro::testing::kPhoneMediaPorts))});
    if (user) db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(user), std::string(password)});
    if (fill) fill(db);
    db.Close();
  }
  ui::testing::PointPhoneAt(screen, bus, data_home, home.File("config"));
}

pid_t StartPhone(const testing::TempFolder& home) {
  return spawn_phone(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", {}, home.File("phone.out"),
                     home.File("phone.err"));
}

void StopPhone(pid_t pid) {
  kill(pid, SIGKILL);
  wait_process(pid, 30s);
}

// Waits until the main window is on the screen with its title bar drawn
// (the root window behind it is black); false after a generous time.
bool WaitForPaintedWindow(XScreen& screen, ui::testing::XWindowInfo* window) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto found = screen.FindWindow("Tellaro")) {
      const auto pixel = screen.Capture(found->x + found->width / 2, found->y + 2, 1, 1);
      if (pixel && pixel->At(0, 0) != 0) {
        *window = *found;
        return true;
      }
    }
    // Looking more often takes the X server's time from the phone being measured.
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// CPU time the process has used so far (user and system), in milliseconds.
double CpuMilliseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // Fields after the command name, which ends with the last ')': state is
  // field 3, utime and stime are fields 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The X server and bus, after starting `sound` when the figure needs a
// sound server; false (and the benchmark skipped) when one of them is missing.
bool DesktopRunning(benchmark::State& state, const XScreen& screen, const testing::SessionBus& bus,
                    testing::SoundServer* sound = nullptr) {
  if (sound && !sound->Start()) {
    state.SkipWithError("the sound server did not start");
    return false;
  }
  if (!screen.Running() || bus.address().empty()) {
    state.SkipWithError("needs Xvfb and dbus-daemon");
    return false;
  }
  return true;
}

void BM_StartToFirstPaint(benchmark::State& state) {
  XScreen screen;
  testing::SessionBus bus;
  if (!DesktopRunning(state, screen, bus)) return;
  double cpu_ms = 0;
  for (auto _ : state) {
    testing::TempFolder home;
    PreparePhone(home, screen, bus);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartPhone(home);
    ui::testing::XWindowInfo window;
    const bool painted = pid > 0 && WaitForPaintedWindow(screen, &window);
    const auto end = std::chrono::steady_clock::now();
    if (painted) cpu_ms += CpuMilliseconds(pid);
    if (pid > 0) StopPhone(pid);
    if (!painted) {
      state.SkipWithError("the phone showed no window");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["phone_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool XDoTool(const testing::TempFolder& home, const std::vector<std::string>& arguments) {
  const pid_t pid = spawn_process("xdotool", arguments, home.File("xdotool.out"), home.File("xdotool.err"));
  return pid > 0 && wait_process(pid, 60s) == 0;
}

// What the phone logs in on: the X server and bus, the test service, and a
// sound server where the figure needs one.
struct ServiceDesktop {
  std::optional<testing::SoundServer> sound;
  XScreen screen;
  testing::SessionBus bus;
  service::testing::ServiceProcess service;
};

// The desktop and the test service on the registrar port with account 2001;
// false (and the benchmark skipped) when one of them is missing.
enum class Sound { kNone, kServer };

bool StartDesktopAndService(benchmark::State& state, ServiceDesktop& desktop, Sound sound) {
  if (sound == Sound::kServer) desktop.sound.emplace();
  if (!DesktopRunning(state, desktop.screen, desktop.bus, desktop.sound ? &*desktop.sound : nullptr)) return false;
  if (desktop.service.add_account("2001", "bench-pw", "10") != 0 ||
      !desktop.service.start({"--port", std::to_string(service::kRegistrarPort)})) {
    state.SkipWithError("the test service did not start (registrar port taken?)");
    return false;
  }
  return true;
}

bool ClickAt(const testing::TempFolder& home, int x, int y) {
  return XDoTool(home, {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1", "mousemove", "1", "1"});
}

bool ClickOn(const testing::TempFolder& home, const ui::testing::XWindowInfo& window, const kit::Rect& place) {
  return ClickAt(home, window.x + (place.left + place.right) / 2, window.y + (place.top + place.bottom) / 2);
}

// Starts the phone on a data folder that remembers account 2001 (and has
// what `fill` adds), logs it in with a click on the login button and lets it
// settle; 0 (and the benchmark skipped) when that fails.
pid_t StartLoggedIn(benchmark::State& state, const testing::TempFolder& home, ServiceDesktop& desktop,
                    const std::map<std::string, kit::Rect>& places, ui::testing::XWindowInfo* window,
                    const std::function<void(ConfigDatabase&)>& fill = nullptr) {
  PreparePhone(home, desktop.screen, desktop.bus, "2001", "bench-pw", fill);
  const pid_t pid = StartPhone(home);
  if (pid <= 0 || !WaitForPaintedWindow(desktop.screen, window) || !places.contains("login_submit")) {
    if (pid > 0) StopPhone(pid);
    state.SkipWithError("the phone showed no window");
    return 0;
  }
  // The remembered account fills the form after a second; then log in.
  std::this_thread::sleep_for(2s);
  if (!ClickOn(home, *window, places.at("login_submit")) || !desktop.service.wait_for_log("account 2001 registered")) {
    StopPhone(pid);
    state.SkipWithError("the phone did not log in");
    return 0;
  }
  // Let the balance query, the panel switch and the allocator settle.
  std::this_thread::sleep_for(5s);
  return pid;
}

void BM_IdleResidentMemoryLoggedIn(benchmark::State& state) {
  ServiceDesktop desktop;
  if (!StartDesktopAndService(state, desktop, Sound::kNone)) return;
  for (auto _ : state) {
    testing::TempFolder home;
    const auto places = ui::testing::MainLayoutPlaces(home.path());
    ui::testing::XWindowInfo window;
    const pid_t pid = StartLoggedIn(state, home, desktop, places, &window);
    if (!pid) return;
    state.counters["rss_mb"] = static_cast<double>(ResidentKilobytes(pid)) / 1024.0;
    StopPhone(pid);
  }
}
BENCHMARK(BM_IdleResidentMemoryLoggedIn)->Iterations(1)->Unit(benchmark::kSecond);


// Wake-ups of all the process's threads so far (voluntary and forced
// context switches): a thread that sleeps on a timer shows here.
double Wakeups(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
      }
    }
  }
  return total;
}

// CPU time of all the process's threads so far, in milliseconds, to the
// nanosecond the scheduler counts (the clock ticks of /proc/<pid>/stat are
// too coarse for an idle process).
double ScheduledMilliseconds(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) total += nanoseconds / 1e6;
  }
  return total;
}

// CPU per minute and wake-ups per second of the phone over `span`.
void MeasureCpu(benchmark::State& state, pid_t pid, std::chrono::seconds span) {
  const double cpu = ScheduledMilliseconds(pid);
  const double wakeups = Wakeups(pid);
  std::this_thread::sleep_for(span);
  const double seconds = static_cast<double>(span.count());
  state.counters["cpu_ms_per_min"] = (ScheduledMilliseconds(pid) - cpu) * 60.0 / seconds;
  state.counters["wakeups_per_s"] = (Wakeups(pid) - wakeups) / seconds;
}

// Logged in and idle, with a sound server: nothing needs sound, so nothing
// of ours should run.
void BM_IdleCpuLoggedIn(benchmark::State& state) {
  ServiceDesktop desktop;
  if (!StartDesktopAndService(state, desktop, Sound::kServer)) return;
  for (auto _ : state) {
    testing::TempFolder home;
    const auto places = ui::testing::MainLayoutPlaces(home.path());
    ui::testing::XWindowInfo window;
    const pid_t pid = StartLoggedIn(state, home, desktop, places, &window);
    if (!pid) return;
    MeasureCpu(state, pid, 30s);
    StopPhone(pid);
  }
}
BENCHMARK(BM_IdleCpuLoggedIn)->Iterations(1)->Unit(benchmark::kSecond);

// A G.711 call to the service's echo number, echo cancellation on, the
// sound on the sound server: the phone's whole CPU while the call runs.
void BM_G711CallCpu(benchmark::State& state) {
  ServiceDesktop desktop;
  if (!StartDesktopAndService(state, desktop, Sound::kServer)) return;
  for (auto _ : state) {
    testing::TempFolder home;
    auto places = ui::testing::MainLayoutPlaces(home.path());
    places.merge(ui::testing::MainPanelPlaces(home.path(), {"btn_num_6", "btn_num_0"}));
    ui::testing::XWindowInfo window;
    const pid_t pid = StartLoggedIn(state, home, desktop, places, &window,
                                    [](ConfigDatabase& db) { db.Exec("update system set codec='PCMU|PCMA'"); });
    if (!pid) return;
    for (const char* key : {"btn_num_6", "btn_num_0", "btn_num_0", "btn_dial"}) ClickOn(home, window, places.at(key));
    if (!desktop.service.wait_for_log("call of 2001 connected")) {
      StopPhone(pid);
      state.SkipWithError("the call did not start");
      return;
    }
    // Past the set-up, the key tones and the first second of the meters.
    std::this_thread::sleep_for(3s);
    if (desktop.sound->ShortList("sink-inputs").size() != 1) {
      StopPhone(pid);
      state.SkipWithError("the call has no sound on the server");
      return;
    }
    MeasureCpu(state, pid, 30s);
    StopPhone(pid);
  }
}
BENCHMARK(BM_G711CallCpu)->Iterations(1)->Unit(benchmark::kSecond);

// baresip beside the phone, as the yardstick for its CPU figures: a baresip
// of the benchmark's own with its GTK module on the benchmark's X server and
// bus, G.711 only, sound through ALSA's PulseAudio plug-in on the
// benchmark's sound server. It cannot speak the test service's wire format,
// so it calls a second baresip directly, whose echo module sends the audio
// back (as the service's echo number does for the phone). The Debian build
// has no echo canceller module, so baresip runs without one.
class Baresip {
 public:
  // `modules` beyond G.711 and the account list; `sound` names the source
  // and player ("alsa,pulse" or "aubridge,echo").
  Baresip(const testing::TempFolder& home, const std::string& name, std::uint16_t port,
          const std::vector<std::string>& modules, const std::string& sound)
      : folder_(home.File(name)), port_(port) {
    std::filesystem::create_directories(folder_);
    std::ofstream config(folder_ + "/config");
    config << "poll_method epoll\nsip_listen 127.0.0.1:" << port << "\n";
    const std::uint16_t media = testing::UnusedUdpPorts(testing::kPhoneMediaPorts);
    config << "rtp_ports " << media << "-" << media + testing::kPhoneMediaPorts - 1 << "\n";
    for (const char* role : {"audio_source", "audio_player", "audio_alert"}) config << role << " " << sound << "\n";
    config << "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule_app account.so\n";
    for (const std::string& module : modules) config << "module " << module << "\n";
    std::ofstream(folder_ + "/accounts") << "<sip:" << name << "@127.0.0.1>;regint=0\n";
  }
  ~Baresip() {
    if (pid_ > 0) StopPhone(pid_);
  }
  Baresip(const Baresip&) = delete;
  Baresip& operator=(const Baresip&) = delete;

  // Starts it, running `commands` (menu commands such as "/dial ...") once ready.
  bool Start(const std::vector<std::string>& commands = {}) {
    std::vector<std::string> arguments = {"-f", folder_};
    for (const std::string& command : commands) arguments.insert(arguments.end(), {"-e", command});
    pid_ = spawn_process("baresip", arguments, Output(), folder_ + "/err");
    return pid_ > 0 && service::testing::wait_for_text(Output(), "baresip is ready", 30s);
  }
  bool WaitFor(const std::string& text) { return service::testing::wait_for_text(Output(), text, 30s); }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

 private:
  std::string Output() const { return folder_ + "/out"; }

  const std::string folder_;
  const std::uint16_t port_;
  pid_t pid_ = -1;
};

// The sound server, X server and bus for baresip; false (and the benchmark
// skipped) when one of them or baresip is missing.
bool StartDesktopForBaresip(benchmark::State& state, testing::SoundServer& sound, const XScreen& screen,
                            const testing::SessionBus& bus, const testing::TempFolder& home) {
  if (!DesktopRunning(state, screen, bus, &sound)) return false;
  if (!std::filesystem::exists("/usr/lib/baresip/modules/gtk.so") ||
      !std::filesystem::exists("/usr/lib/baresip/modules/aubridge.so")) {
    state.SkipWithError("needs baresip and baresip-gtk");
    return false;
  }
  ui::testing::PointPhoneAt(screen, bus, home.File("data"), home.File("config"));
  return true;
}

const std::vector<std::string> kBaresipWithGtk = {"alsa.so", "gtk.so", "menu.so"};

// baresip with its GTK module, started and idle: its CPU time over 30 s,
// five seconds after start.
void BM_BaresipIdleCpu(benchmark::State& state) {
  testing::SoundServer sound;
  XScreen screen;
  testing::SessionBus bus;
  testing::TempFolder home;
  if (!StartDesktopForBaresip(state, sound, screen, bus, home)) return;
  for (auto _ : state) {
    Baresip caller(home, "caller", tellaro::testing::UnusedUdpPort(), kBaresipWithGtk, "alsa,pulse");
    if (!caller.Start()) {
      state.SkipWithError("baresip did not start");
      return;
    }
    std::this_thread::sleep_for(5s);
    MeasureCpu(state, caller.pid(), 30s);
  }
}
BENCHMARK(BM_BaresipIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The same baresip in a G.711 call with an echoing peer, the sound on the
// sound server: its CPU time over 30 s of the call, from 3 s after it was
// established.
void BM_BaresipG711CallCpu(benchmark::State& state) {
  testing::SoundServer sound;
  XScreen screen;
  testing::SessionBus bus;
  testing::TempFolder home;
  if (!StartDesktopForBaresip(state, sound, screen, bus, home)) return;
  for (auto _ : state) {
    Baresip echo(home, "echo", tellaro::testing::UnusedUdpPort(), {"aubridge.so", "echo.so"}, "aubridge,echo");
    Baresip caller(home, "caller", tellaro::testing::UnusedUdpPort(), kBaresipWithGtk, "alsa,pulse");
    if (!echo.Start() ||
        !caller.Start({"/dial sip:echo@127.0.0.1:" + std::to_string(echo.port())}) ||
        !caller.WaitFor("Call established")) {
      state.SkipWithError("the baresip call did not start");
      return;
    }
    std::this_thread::sleep_for(3s);
    if (sound.ShortList("sink-inputs").size() != 1) {
      state.SkipWithError("the baresip call has no sound on the server");
      return;
    }
    MeasureCpu(state, caller.pid(), 30s);
  }
}
BENCHMARK(BM_BaresipG711CallCpu)->Iterations(1)->Unit(benchmark::kSecond);

// A list dialog of the phone on a large database, driven with real X input.
struct ListDialog {
  const char* button;  // on the main window
  const char* layout;  // the dialog's layout
  int contacts;
  int calls;
  std::vector<std::string> refills;  // clicked in turn; each fills the list anew
  std::string watched;               // a control whose picture each refill changes
  int watched_from_top = 0;          // pixels of it left out at the top (column titles show the click itself)
};

double Milliseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::optional<ui::testing::Screenshot> CapturePlace(XScreen& screen, const ui::testing::XWindowInfo& window,
                                                    const kit::Rect& place) {
  return screen.Capture(window.x + place.left, window.y + place.top, place.Width(), place.Height());
}

// Waits until the picture of `place` differs from `before`.
bool WaitForChange(XScreen& screen, const ui::testing::XWindowInfo& window, const kit::Rect& place,
                   const ui::testing::Screenshot& before) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto now = CapturePlace(screen, window, place);
    if (now && now->pixels != before.pixels) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Waits until a second window titled like the main one is on the screen and
// drawn: its title bar, left of the main window it covers, is no longer black.
bool WaitForPaintedDialog(XScreen& screen, const ui::testing::XWindowInfo& main, ui::testing::XWindowInfo* dialog) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const ui::testing::XWindowInfo& found : screen.FindWindows("Tellaro")) {
      if (found.id == main.id) continue;
      const auto pixel = screen.Capture(found.x + 30, found.y + 10, 1, 1);
      if (pixel && pixel->At(0, 0) != 0) {
        *dialog = found;
        return true;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Waits until the main window is the phone's only window again.
bool WaitForDialogGone(XScreen& screen) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen.FindWindows("Tellaro").size() < 2) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The time from the click on the main window's button until the dialog is
// drawn (the benchmark's time, and `open_cpu_ms` of the phone), the refills'
// mean and slowest time until the picture changed, and the phone's resident
// memory before the dialog, while it is open and two seconds after it closed.
void OpenListDialogInPhone(benchmark::State& state, const ListDialog& setup) {
  ServiceDesktop desktop;
  if (!StartDesktopAndService(state, desktop, Sound::kNone)) return;
  for (auto _ : state) {
    testing::TempFolder home;
    auto places = ui::testing::MainLayoutPlaces(home.path());
    places.merge(ui::testing::MainPanelPlaces(home.path(), {"btn_his", "btn_addr"}));
    const auto inside = ui::testing::DialogLayoutPlaces(
        home.path(), setup.layout, {800, 400},
        {"his_type_dialed", "his_type_answered", "his_type_all", "his_count", "ao_name", "ao_number", "addr_list",
         "closebtn"});
    const bool found = std::all_of(setup.refills.begin(), setup.refills.end(),
                                   [&](const std::string& name) { return inside.contains(name); });
    if (!found || !inside.contains(setup.watched) || !inside.contains("closebtn") || !places.contains(setup.button)) {
      state.SkipWithError("a control is missing from the layouts");
      return;
    }
    ui::testing::XWindowInfo window;
    const pid_t pid = StartLoggedIn(state, home, desktop, places, &window,
                                    [&](ConfigDatabase& db) { bench::FillDesk(db, setup.contacts, setup.calls); });
    if (!pid) return;
    const double before_mb = static_cast<double>(ResidentKilobytes(pid)) / 1024.0;

    const double cpu_before = CpuMilliseconds(pid);
    const auto start = std::chrono::steady_clock::now();
    ui::testing::XWindowInfo dialog;
    if (!ClickOn(home, window, places.at(setup.button)) || !WaitForPaintedDialog(desktop.screen, window, &dialog)) {
      StopPhone(pid);
      state.SkipWithError("the dialog did not open");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["open_cpu_ms"] = CpuMilliseconds(pid) - cpu_before;
    kit::Rect watched = inside.at(setup.watched);
    watched.top += setup.watched_from_top;
    std::this_thread::sleep_for(1s);
    state.counters["rss_open_mb"] = static_cast<double>(ResidentKilobytes(pid)) / 1024.0;

    double total_ms = 0, slowest_ms = 0, total_cpu_ms = 0;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
      for (const std::string& option : setup.refills) {
        const auto shown = CapturePlace(desktop.screen, dialog, watched);
        const double cpu = CpuMilliseconds(pid);
        const auto clicked = std::chrono::steady_clock::now();
        if (!shown || !ClickOn(home, dialog, inside.at(option)) ||
            !WaitForChange(desktop.screen, dialog, watched, *shown)) {
          StopPhone(pid);
          state.SkipWithError("the list did not change");
          return;
        }
        const double ms = Milliseconds(std::chrono::steady_clock::now() - clicked);
        total_ms += ms;
        total_cpu_ms += CpuMilliseconds(pid) - cpu;
        slowest_ms = std::max(slowest_ms, ms);
      }
    }
    const double refills = static_cast<double>(kRounds * setup.refills.size());
    state.counters["refill_ms"] = total_ms / refills;
    state.counters["refill_max_ms"] = slowest_ms;
    state.counters["refill_cpu_ms"] = total_cpu_ms / refills;

    if (!ClickOn(home, dialog, inside.at("closebtn")) || !WaitForDialogGone(desktop.screen)) {
      StopPhone(pid);
      state.SkipWithError("the dialog did not close");
      return;
    }
    std::this_thread::sleep_for(2s);
    const double after_mb = static_cast<double>(ResidentKilobytes(pid)) / 1024.0;
    state.counters["rss_before_mb"] = before_mb;
    state.counters["rss_after_mb"] = after_mb;
    state.counters["rss_kept_mb"] = after_mb - before_mb;
    StopPhone(pid);
  }
}

// 20 000 calls (500 contacts); the filters dialled, answered and all in turn,
// each changing the count under the list.
void BM_CallHistoryInPhone(benchmark::State& state) {
  OpenListDialogInPhone(state, {"btn_his", dialogs::CDlgHisWnd::kLayout, 500, static_cast<int>(state.range(0)),
                                {"his_type_dialed", "his_type_answered", "his_type_all"}, "his_count"});
}
BENCHMARK(BM_CallHistoryInPhone)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 20 000 contacts (and 20 000 calls); sorted by name and by number in turn,
// each changing the rows shown.
void BM_AddressBookInPhone(benchmark::State& state) {
  OpenListDialogInPhone(state, {"btn_addr", dialogs::CDlgAddrWnd::kLayout, static_cast<int>(state.range(0)), 20000,
                                {"ao_name", "ao_number"}, "addr_list", 30});
}
BENCHMARK(BM_AddressBookInPhone)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tellaro

BENCHMARK_MAIN();
