/*
 * Runs a test-owned PulseAudio daemon. The constructor aims this process's PulseAudio clients at a
 * temporary folder and writes the startup script there. Start launches the daemon on that script
 * and polls pactl until it answers. Kill, Freeze and Thaw signal the daemon by its pid, and the
 * query helpers run pactl against it through the same environment.
 */
#include "support/sound_server.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/read_file.h"
#include "tests/service/child_process.h"

namespace tellaro::testing {

namespace {

std::string Properties(const std::string& description) {
  // The description is wrapped in double quotes, and the whole assignment in single quotes, so a
  // description with spaces stays one module argument.
  return "'device.description=\"" + description + "\"'";
}

}  // namespace

SoundServer::SoundServer(SoundServerSetup setup) : setup_(std::move(setup)) {
  // Runtime, state and cookie files and the native socket all lie in the test's folder, so clients
  // never reach the user's own server.
  setenv("PULSE_RUNTIME_PATH", folder_.File("runtime").c_str(), 1);
  setenv("PULSE_STATE_PATH", folder_.File("state").c_str(), 1);
  setenv("PULSE_COOKIE", folder_.File("cookie").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + folder_.File("native")).c_str(), 1);
  // The stream closes at the end of the constructor, so the script is complete on disk before
  // Start reads it.
  std::ofstream script(folder_.File("server.pa"));
  // Anonymous authentication lets clients connect without the cookie the daemon would otherwise
  // require.
  script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << folder_.File("native") << "\n";
  for (const ServerDevice& sink : setup_.sinks) {
    script << "load-module module-null-sink rate=" << setup_.sink_rate << " channels=" << setup_.sink_channels
           << " sink_name=" << sink.name
           << " sink_properties=" << Properties(sink.description) << "\n";
  }
  for (const SoundServerSetup::Source& source : setup_.sources) {
    script << "load-module module-sine-source rate=48000 source_name=" << source.device.name
           << " frequency=" << source.frequency_hz << " source_properties=" << Properties(source.device.description)
           << "\n";
  }
  // The first sink listed becomes the default speaker, and the first source, if any, the default
  // microphone.
  script << "set-default-sink " << setup_.sinks.front().name << "\n";
  if (!setup_.sources.empty()) script << "set-default-source " << setup_.sources.front().device.name << "\n";
}

SoundServer::~SoundServer() {
  Kill();
  // The variables are cleared so that later clients in the process no longer point at the removed
  // folder.
  for (const char* name : {"PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE", "PULSE_SERVER"}) unsetenv(name);
}

bool SoundServer::Start() {
  // Killing any running daemon first is what lets Start be called again after Kill to restart it.
  Kill();
  // Root runs it as an ordinary per-user daemon; no real-time scheduling,
  // no session bus, no exit when idle.
  pid_ = service::testing::spawn_process(
      "pulseaudio",
      {"--daemonize=no", "-n", "--system=false", "--use-pid-file=no", "--exit-idle-time=-1", "--realtime=no",
       "--high-priority=no", "--disable-shm=yes", "--log-target=stderr", "-F", folder_.File("server.pa")},
      folder_.File("server.out"), folder_.File("server.log"));
  // A negative pid means the process could not be spawned.
  if (pid_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 50 ms for up to 20 s. A daemon that dies while starting is noticed at once, and
  // its pid is reset so Kill will not signal it.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!service::testing::process_running(pid_)) {
      pid_ = -1;
      return false;
    }
    // pactl prints a "Server Name" line only once the daemon answers on its socket.
    if (Pactl({"info"}).find("Server Name") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void SoundServer::Kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  service::testing::wait_process(pid_, std::chrono::seconds(10));
  pid_ = -1;
}

void SoundServer::Freeze() {
  if (pid_ >= 0) ::kill(pid_, SIGSTOP);
}

void SoundServer::Thaw() {
  if (pid_ >= 0) ::kill(pid_, SIGCONT);
}

bool SoundServer::AddSink(const ServerDevice& sink) const {
  // The output of load-module is ignored. Whether the sink now appears in the sink list decides
  // the result.
  Pactl({"load-module", "module-null-sink", "rate=48000", "sink_name=" + sink.name,
         "sink_properties=" + Properties(sink.description)});
  return SinkIndex(sink.name) >= 0;
}

std::string SoundServer::Pactl(const std::vector<std::string>& arguments) const {
  return service::testing::read_output("pactl", arguments);
}

std::vector<std::string> SoundServer::ShortList(const std::string& what) const {
  std::vector<std::string> lines;
  std::istringstream in(Pactl({"list", "short", what}));
  for (std::string line; std::getline(in, line);) {
    // Blank lines, such as a trailing one, are dropped.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

int SoundServer::SinkIndex(const std::string& name) const {
  for (const std::string& line : ShortList("sinks")) {
    std::istringstream fields(line);
    int index = -1;
    std::string sink;
    // A short list line starts with the index and then the name, separated by whitespace: "3
    // speaker_one ..." gives 3 for speaker_one.
    fields >> index >> sink;
    if (sink == name) return index;
  }
  return -1;
}

// The daemon writes its log to server.log because of --log-target=stderr.
std::string SoundServer::Log() const { return ReadFile(folder_.File("server.log")); }

}  // namespace tellaro::testing
