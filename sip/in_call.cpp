// Dial-pad keys (key tone, DTMF or the dial number) and call recording.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/folders.h"
#include "sip/sip_engine.h"

namespace tellaro::sip {
namespace {

// A played key tone leaves the bridge after this, so it no longer holds the
// sound device open.
constexpr unsigned kKeyToneEndMs = 3 * Tones::kKeyToneMs;

// "rcd_<date>_<time>.wav" in `folder`; a second recording within the same
// second gets "_2", "_3", ... instead of replacing the first one.
std::string RecordingPath(const std::string& folder) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H%M%S", &local);
  const std::string base = JoinPath(folder, std::string("rcd_") + stamp);
  std::string path = base + ".wav";
  std::error_code ignored;
  for (int n = 2; std::filesystem::exists(path, ignored); ++n) path = base + "_" + std::to_string(n) + ".wav";
  return path;
}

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
  // The next number has begun: the last call's busy tone ends here, and its
  // timer, which resets the display, must not wipe the digits.
  ctx_.window.StopTimer(kEndOfCallTimer);
  tones_.StopProgress();
  return AppendDigit(key);
}

void SipEngine::ConnectRecorderToLine(int line) {
  if (!recording_ || recorder_slot_ < 0 || line != current_line_ || line_.call_id == stack::kInvalidId) return;
  stack::CallInfo info;
  if (!endpoint_ || !endpoint_->GetCallInfo(line_.call_id, &info).ok()) return;
  if (info.media_state != stack::MediaState::kActive) return;
  const int slot = CallSlot(line_.call_id);
  if (slot >= 0) bridge_->Connect(slot, recorder_slot_);
}

void SipEngine::DisconnectRecorderFromLine(int line) {
  if (!recording_ || recorder_slot_ < 0 || line != current_line_ || line_.call_id == stack::kInvalidId) return;
  for (const auto& [call, slot] : call_slots_) {
    if (call == line_.call_id) bridge_->Disconnect(slot, recorder_slot_);
  }
}

void SipEngine::ToggleRecording() {
  auto lock = LockStack();
  if (recording_) {
    recording_ = false;
    ctx_.observer.RecordingChanged(false);
    if (bridge_ && recorder_slot_ >= 0) bridge_->RemovePort(recorder_slot_);
    recorder_.reset();
    recorder_slot_ = -1;
    return;
  }

  std::string error;
  std::shared_ptr<stack::Recorder> recorder;
  if (bridge_) {
    // The default folder is made on first use; a configured one must exist.
    if (ctx_.settings.rcd_path == DefaultRecordingFolder()) mkdir(ctx_.settings.rcd_path.c_str(), 0700);
    // A recording that can no longer be written (disk full) stops with the
    // error box; the file keeps what was written, as a valid WAV.
    auto on_write_error = [this] {
      ctx_.window.Post([this] {
        if (!recording_ || !recorder_ || !recorder_->Failed()) return;
        ToggleRecording();
        ctx_.observer.Tell(Notice::kRecordingFileError, "");
      });
    };
    recorder = stack::Recorder::Create(RecordingPath(ctx_.settings.rcd_path), bridge_->ClockRate(), &error,
                                       on_write_error);
  }
  const int slot = recorder ? bridge_->AddPort(recorder) : -1;
  if (slot < 0) {
    recording_ = false;
    ctx_.observer.Tell(Notice::kRecordingFileError, "");
    return;
  }
  recording_ = true;
  recorder_ = std::move(recorder);
  recorder_slot_ = slot;
  ctx_.observer.RecordingChanged(true);
  ConnectRecorderToLine(current_line_);
  bridge_->Connect(stack::Bridge::kSoundSlot, recorder_slot_);
}

}  // namespace tellaro::sip
