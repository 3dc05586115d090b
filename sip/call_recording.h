#pragma once

#include <functional>
#include <memory>

#include "sip/phone_events.h"
#include "stack/bridge.h"
#include "stack/recorder.h"
#include "store/system_settings.h"

namespace tellaro::sip {

// The user's recording of calls: a recorder in a slot of the bridge that
// hears the sound device and the call on the line, into a new WAV file in
// the configured folder. The caller holds the stack's lock.
class CallRecording {
 public:
  // `bridge` is the engine's bridge, if any.
  CallRecording(const std::unique_ptr<stack::Bridge>& bridge, const SystemSettings& settings, PhoneObserver& observer);

  // The user switched recording on (it stays on while the stack restarts).
  bool On() const { return on_; }
  // A recorder is in the bridge.
  bool Recording() const { return on_ && slot_ >= 0; }
  // The recording's file can no longer be written (disk full).
  bool Failed() const { return on_ && recorder_ && recorder_->Failed(); }

  // Starts recording; `connect_line` runs once the recorder is in the
  // bridge, to add the line's call. `on_write_error` may run on any thread.
  // The user is told when no recording could start.
  void Start(const std::function<void()>& connect_line, std::function<void()> on_write_error);
  void Stop();
  // Adds or takes away the sound of the call in bridge slot `call_slot`.
  void AddCall(int call_slot);
  void RemoveCall(int call_slot);
  // The stack starts afresh with recording off.
  void SwitchOff() { on_ = false; }
  // The bridge is going away, and its slots with it.
  void Forget();

 private:
  const std::unique_ptr<stack::Bridge>& bridge_;
  const SystemSettings& settings_;
  PhoneObserver& observer_;
  bool on_ = false;
  std::shared_ptr<stack::Recorder> recorder_;
  int slot_ = -1;
};

}  // namespace tellaro::sip
