#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack/sound_device.h"

struct pa_context;
struct pa_threaded_mainloop;

namespace tellaro::stack {

// One device of the sound server: what the lists show and the server's own
// name for it (empty for "default", which follows the desktop's default).
struct PulseDeviceEntry {
  SoundDeviceInfo info;
  std::string server_name;
};

// A connection to the desktop's sound server (PulseAudio, or PipeWire through
// its PulseAudio protocol) with the application's identity, on a thread of
// libpulse's own. Never starts a server that is not running.
class PulseSession {
 public:
  // Connects; Ok() says whether a server answered.
  PulseSession();
  ~PulseSession();
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  // False when no server answered or the connection has since broken.
  bool Ok() const;
  // "default" first (both directions), then the sinks and the sources (not
  // the sinks' monitors) by their descriptions, in the server's order.
  std::vector<PulseDeviceEntry> Devices() const;
  // Whether the server has a source (capture) or sink of that name now.
  bool Has(const std::string& server_name, bool capture) const;
  // `added` runs on libpulse's thread whenever a sink or source appears
  // (a device plugged in); it must not call back into the session.
  void WatchDevices(std::function<void()> added);

  pa_threaded_mainloop* mainloop() const { return mainloop_; }
  pa_context* context() const { return context_; }

 private:
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> added_;
};

}  // namespace tellaro::stack
