#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack/sound_device.h"

struct pa_context;
struct pa_operation;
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

  // How long any answer of the server is waited for. A server that is
  // stopped but still connected would otherwise keep the waiting thread, and
  // every lock it holds, forever.
  static constexpr std::chrono::milliseconds kAnswerLimit{2000};

  // False when no server answered, the connection has since broken or the
  // server stopped answering.
  bool Ok() const;
  // "default" first (both directions), then the sinks and the sources (not
  // the sinks' monitors) by their descriptions, in the server's order.
  std::vector<PulseDeviceEntry> Devices() const;
  // Whether the server has a source (capture) or sink of that name now.
  bool Has(const std::string& server_name, bool capture) const;
  // `added` runs on libpulse's thread whenever a sink or source appears
  // (a device plugged in); it must not call back into the session.
  void WatchDevices(std::function<void()> added);

  // With the mainloop locked: waits (letting libpulse's thread run) until
  // `done` holds, at most kAnswerLimit; past that the session counts as
  // broken and false is returned.
  bool WaitLocked(const std::function<bool()>& done) const;

  pa_threaded_mainloop* mainloop() const { return mainloop_; }
  pa_context* context() const { return context_; }

 private:
  // Runs an introspection request and waits for its end; the mainloop is locked.
  void Await(pa_operation* operation) const;

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> added_;
  mutable std::atomic<bool> stalled_{false};
};

}  // namespace tellaro::stack
