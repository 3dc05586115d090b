// A PulseAudio daemon of a test's own: null sinks for speakers, a sine-wave
// source for a microphone, its socket and state in a temporary folder. Clients
// in the test process reach it (and only it) through the environment.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tellaro::testing {

// A device the daemon offers, by the server's name and its description.
struct ServerDevice {
  std::string name;
  std::string description;
};

struct SoundServerSetup {
  std::vector<ServerDevice> sinks = {{"speaker_one", "Speaker One"}, {"headset_two", "Headset Two"}};
  // The sinks' sample rate and channels.
  unsigned sink_rate = 48000;
  unsigned sink_channels = 2;
  // Each plays a steady sine wave of the given frequency.
  struct Source {
    ServerDevice device;
    int frequency_hz;
  };
  std::vector<Source> sources = {{{"tone_mic", "Tone Microphone"}, 1000}};
};

class SoundServer {
 public:
  // Points this process's sound-server clients at the daemon (not started yet).
  explicit SoundServer(SoundServerSetup setup = {});
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the daemon and waits until it answers; again after Kill restarts it.
  bool Start();
  // Ends the daemon at once, as a crash would.
  void Kill();
  // Stops the daemon where it stands (SIGSTOP): its clients stay connected
  // but nothing they ask is answered. Pactl waits until Thaw.
  void Freeze();
  void Thaw();
  // Plugs in another speaker (a null sink); false when the daemon refused it.
  bool AddSink(const ServerDevice& sink) const;
  // pactl's output for `arguments`, run against this daemon (under the C
  // locale, so its headings read the same on every machine).
  std::string Pactl(const std::vector<std::string>& arguments) const;
  // The server's index of a sink, -1 when it has none of that name.
  int SinkIndex(const std::string& name) const;
  // Lines of `pactl list short <what>` (sink-inputs, source-outputs, ...).
  std::vector<std::string> ShortList(const std::string& what) const;
  std::string Log() const;

 private:
  SoundServerSetup setup_;
  TempFolder folder_;
  pid_t pid_ = -1;
};

}  // namespace tellaro::testing
