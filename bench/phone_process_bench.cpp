// Whole-process figures of the real phone on an X server of the benchmark's
// own: from starting the process to its first painted window, and resident
// memory once logged in to the test service and idle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/config_db.h"
#include "app/startup.h"
#include "support/free_udp_port.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "tellaro/service_config.h"
#include "tests/service/child_process.h"
#include "tests/service/service_process.h"
#include "tests/ui/main_layout_places.h"
#include "tests/ui/phone_environment.h"
#include "tests/ui/x_screen.h"

namespace tellaro {
namespace {

using namespace std::chrono_literals;
using service::testing::spawn_process;
using service::testing::wait_process;
using ui::testing::XScreen;

// A data folder for one run of the phone, with free ports and optionally a
// remembered account; the environment points the phone at it.
void PreparePhone(const testing::TempFolder& home, const XScreen& screen, const testing::SessionBus& bus,
                  const char* user = nullptr, const char* password = nullptr) {
  const std::string data_home = home.File("data");
  const std::string folder = data_home + "/tellaro";
  std::filesystem::create_directories(folder);
  PrepareDataFiles({"/usr/bin/", folder});
  ConfigDatabase db;
  if (db.Open(ConfigDbPath(folder))) {
    db.Exec("update system set local_sip_port=?, local_rtp_port_start=?",
            {std::to_string(tellaro::testing::FreeUdpPort()),
             std::to_string(tellaro::testing::FreeUdpPort() & ~1)});
    if (user) db.Exec("update account set reg_user=?, reg_pwd=?", {std::string(user), std::string(password)});
    db.Close();
  }
  ui::testing::PointPhoneAt(screen, bus, data_home, home.File("config"));
}

pid_t StartPhone(const testing::TempFolder& home) {
  return spawn_process(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", {}, home.File("phone.out"),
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

void BM_StartToFirstPaint(benchmark::State& state) {
  XScreen screen;
  testing::SessionBus bus;
  if (!screen.Running() || bus.address().empty()) {
    state.SkipWithError("needs Xvfb and dbus-daemon");
    return;
  }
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

void BM_IdleResidentMemoryLoggedIn(benchmark::State& state) {
  XScreen screen;
  testing::SessionBus bus;
  service::testing::ServiceProcess service;
  if (!screen.Running() || bus.address().empty()) {
    state.SkipWithError("needs Xvfb and dbus-daemon");
    return;
  }
  if (service.add_account("2001", "bench-pw", "10") != 0 ||
      !service.start({"--port", std::to_string(service::kRegistrarPort)})) {
    state.SkipWithError("the test service did not start (registrar port taken?)");
    return;
  }
  for (auto _ : state) {
    testing::TempFolder home;
    const auto places = ui::testing::MainLayoutPlaces(home.path());
    PreparePhone(home, screen, bus, "2001", "bench-pw");
    const pid_t pid = StartPhone(home);
    ui::testing::XWindowInfo window;
    if (pid <= 0 || !WaitForPaintedWindow(screen, &window) || !places.contains("login_submit")) {
      state.SkipWithError("the phone showed no window");
      return;
    }
    // The remembered account fills the form after a second; then log in.
    std::this_thread::sleep_for(2s);
    const kit::Rect& submit = places.at("login_submit");
    const bool clicked = XDoTool(home, {"mousemove", "--sync", std::to_string(window.x + (submit.left + submit.right) / 2),
                                        std::to_string(window.y + (submit.top + submit.bottom) / 2), "click", "1",
                                        "mousemove", "1", "1"});
    if (!clicked || !service.wait_for_log("account 2001 registered")) {
      StopPhone(pid);
      state.SkipWithError("the phone did not log in");
      return;
    }
    // Let the balance query, the panel switch and the allocator settle.
    std::this_thread::sleep_for(5s);
    state.counters["rss_mb"] = static_cast<double>(ResidentKilobytes(pid)) / 1024.0;
    StopPhone(pid);
  }
}
BENCHMARK(BM_IdleResidentMemoryLoggedIn)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tellaro

BENCHMARK_MAIN();
