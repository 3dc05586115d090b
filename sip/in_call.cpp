// Dial-pad keys (key tone, DTMF or the dial number) and call recording.
#include "sip/sip_engine.h"

namespace tellaro::sip {
namespace {

// A played key tone leaves the bridge after this, so it no longer holds the
// sound device open.
constexpr unsigned kKeyToneEndMs = 3 * Tones::kKeyToneMs;

}  // namespace

void SipEngine::StopKeyTone() {
  auto lock = LockStack();
  tones_.StopKey();
}

bool SipEngine::PressDialKey(char key) {
  auto lock = LockStack();
  if (tones_.PlayKey(key)) ctx_.window.StartTimer(kKeyToneTimer, kKeyToneEndMs);
  if (line_.call_id != stack::kInvalidId) {
    if (endpoint_) {
      const stack::Status status = endpoint_->DialDtmf(line_.call_id, std::string(1, key));
      if (!status.ok()) LogError("main_dlg", "Unable to send DTMF", status);
    }
    return false;
  }
  BeginNextNumber();
  return AppendDigit(key);
}

void SipEngine::PickNumber(std::string_view number) {
  auto lock = LockStack();
  BeginNextNumber();
  SetDialText(number);
}

void SipEngine::BeginNextNumber() {
  // The last call's busy tone ends here, and its timer, which resets the
  // display, must not wipe what the user puts there.
  ctx_.window.StopTimer(kEndOfCallTimer);
  tones_.StopProgress();
}

void SipEngine::ConnectRecorderToLine(int line) {
  if (!recording_.Recording() || line != current_line_ || line_.call_id == stack::kInvalidId) return;
  stack::CallInfo info;
  if (!endpoint_ || !endpoint_->GetCallInfo(line_.call_id, &info).ok()) return;
  if (info.media_state != stack::MediaState::kActive) return;
  const int slot = call_slots_.Get(line_.call_id);
  if (slot >= 0) recording_.AddCall(slot);
}

void SipEngine::DisconnectRecorderFromLine(int line) {
  if (!recording_.Recording() || line != current_line_ || line_.call_id == stack::kInvalidId) return;
  const int slot = call_slots_.Find(line_.call_id);
  if (slot >= 0) recording_.RemoveCall(slot);
}

void SipEngine::ToggleRecording() {
  auto lock = LockStack();
  if (recording_.On()) {
    recording_.Stop();
    return;
  }
  // A recording that can no longer be written (disk full) stops with the
  // error box; the file keeps what was written, as a valid WAV.
  auto on_write_error = [this] {
    ctx_.window.Post([this] {
      if (!recording_.Failed()) return;
      ToggleRecording();
      ctx_.observer.Tell(Notice::kRecordingFileError, "");
    });
  };
  recording_.Start([this] { ConnectRecorderToLine(current_line_); }, on_write_error);
}

}  // namespace tellaro::sip
