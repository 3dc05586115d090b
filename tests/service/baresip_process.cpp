/*
 * Prepares and runs a baresip instance for tests. The constructor writes config and accounts files
 * into a fresh temporary folder, with UDP ports taken from the test's pool of unused ones. start
 * launches baresip on that folder, and stop sends SIGTERM and waits for it to exit. The destructor
 * stops it and deletes the folder. recording and log read back the files baresip left in the
 * folder. The media range spans the block returned by UnusedUdpPorts: 40000 with kPhoneMediaPorts
 * at 4 would give "rtp_ports 40000-40003".
 */
#include "baresip_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "child_process.h"
#include "support/read_file.h"
#include "support/unused_udp_port.h"

namespace tellaro::service::testing {
namespace {

// How long stop waits for baresip to exit after SIGTERM.
constexpr auto kStopWait = std::chrono::seconds(30);

}  // namespace

BaresipProcess::BaresipProcess(const std::string& user, const std::string& registrar, int tone_hz) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-baresip-XXXXXX").string();
  // mkdtemp replaces the X's in place. On failure, folder_ stays empty and no files are written.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return;
  }
  folder_ = pattern;
  // snd_path in the config points sndfile at this subfolder, where recording later looks.
  std::filesystem::create_directory(folder_ / "recordings");
  // Its media ports too: by default it picks them anywhere from 1024 up, among ports the test
  // has handed to others.
  const std::uint16_t media = tellaro::testing::UnusedUdpPorts(tellaro::testing::kPhoneMediaPorts);
  // ausine only makes 48 kHz stereo; the sound player is ALSA's, which the test runs point at
  // a null device. sndfile writes the decoded far end to *-dec.wav.
  std::ofstream(folder_ / "config") << "poll_method poll\n"
                                    << "net_interface 127.0.0.1\n"
                                    << "sip_listen 127.0.0.1:" << tellaro::testing::UnusedUdpPort() << "\n"
                                    << "rtp_ports " << media << "-" << media + tellaro::testing::kPhoneMediaPorts - 1
                                    << "\n"
                                    << "audio_source ausine," << tone_hz << "\n"
                                    << "ausrc_srate 48000\n"
                                    << "ausrc_channels 2\n"
                                    << "audio_player alsa,default\n"
                                    << "audio_alert alsa,default\n"
                                    << "module_path /usr/lib/baresip/modules\n"
                                    << "module g711.so\n"
                                    << "module ausine.so\n"
                                    << "module alsa.so\n"
                                    << "module sndfile.so\n"
                                    << "module_app account.so\n"
                                    << "module_app menu.so\n"
                                    << "snd_path " << (folder_ / "recordings").string() << "\n";
  // answermode=auto makes baresip take incoming calls by itself. The codec list limits it to PCMU
  // and PCMA, which the loaded g711.so provides.
  std::ofstream(folder_ / "accounts") << "<sip:" << user << "@" << registrar
                                      << ">;regint=600;answermode=auto;audio_codecs=PCMU,PCMA\n";
}

BaresipProcess::~BaresipProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool BaresipProcess::start(const std::string& dial) {
  std::vector<std::string> arguments{"-f", folder_.string()};
  // With a dial URI the arguments become "-f <folder> -e /dial <uri>", so baresip runs that
  // command as it starts.
  if (!dial.empty()) {
    arguments.insert(arguments.end(), {"-e", "/dial " + dial});
  }
  pid_ = spawn_process("baresip", arguments, folder_ / "baresip.out", folder_ / "baresip.err");
  // Output goes to baresip.out and baresip.err in the folder, which is where log reads it from.
  return pid_ > 0;
}

int BaresipProcess::stop() {
  // Calling stop when the process never started, or calling it a second time, returns -1 without
  // sending any signal.
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, SIGTERM);
  const int status = wait_process(pid_, kStopWait);
  // pid_ is cleared so the destructor's own call to stop does nothing after an explicit stop.
  pid_ = -1;
  return status;
}

std::filesystem::path BaresipProcess::recording() const {
  std::error_code ignored;
  // With the error_code form, a missing recordings folder yields an empty path instead of an
  // exception. The first "-dec.wav" entry found is returned.
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "recordings", ignored)) {
    if (entry.path().string().ends_with("-dec.wav")) {
      return entry.path();
    }
  }
  return {};
}

std::string BaresipProcess::log() const {
  return tellaro::testing::ReadFile(folder_ / "baresip.out") + tellaro::testing::ReadFile(folder_ / "baresip.err");
}

}  // namespace tellaro::service::testing
