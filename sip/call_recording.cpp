/*
 * Starts and stops the recording of calls. Start creates a WAV recorder, puts it in a bridge slot,
 * and connects the sound device and the line's call to it. Stop removes the slot and drops the
 * recorder. on_, recorder_ and slot_ together make up the state: AddCall and RemoveCall act only
 * while on_ is set and a slot exists, and Forget drops the recorder and slot without touching a
 * bridge that is already going away.
 */
#include "sip/call_recording.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/folders.h"

namespace tellaro::sip {
namespace {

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
  // While the name is taken, names ending in _2.wav, _3.wav and so on are tried; an error from
  // exists reads as the name being free.
  for (int n = 2; std::filesystem::exists(path, ignored); ++n) path = base + "_" + std::to_string(n) + ".wav";
  return path;
}

}  // namespace

CallRecording::CallRecording(const std::unique_ptr<stack::Bridge>& bridge, const SystemSettings& settings,
                             PhoneObserver& observer)
    : bridge_(bridge), settings_(settings), observer_(observer) {}

void CallRecording::Start(const std::function<void()>& connect_line, std::function<void()> on_write_error) {
  std::string error;
  std::shared_ptr<stack::Recorder> recorder;
  if (bridge_) {
    // The default folder is made on first use; a configured one must exist.
    if (settings_.rcd_path == DefaultRecordingFolder()) mkdir(settings_.rcd_path.c_str(), 0700);
    recorder = stack::Recorder::Create(RecordingPath(settings_.rcd_path), bridge_->ClockRate(), &error,
                                       std::move(on_write_error));
  }
  // Without a bridge or a recorder the slot stays -1, and both cases take the failure path below.
  const int slot = recorder ? bridge_->AddPort(recorder) : -1;
  if (slot < 0) {
    // on_ is cleared so that the user's switch falls back to off.
    on_ = false;
    observer_.Tell(Notice::kRecordingFileError, "");
    return;
  }
  on_ = true;
  recorder_ = std::move(recorder);
  slot_ = slot;
  observer_.RecordingChanged(true);
  // connect_line runs only after slot_ is set, because ConnectRecorderToLine checks Recording(),
  // which needs slot_ >= 0.
  connect_line();
  bridge_->Connect(stack::Bridge::kSoundSlot, slot_);
}

void CallRecording::Stop() {
  on_ = false;
  observer_.RecordingChanged(false);
  // The slot is removed only when one was added; recorder_ and slot_ are cleared in every case.
  if (bridge_ && slot_ >= 0) bridge_->RemovePort(slot_);
  recorder_.reset();
  slot_ = -1;
}

void CallRecording::AddCall(int call_slot) {
  if (Recording()) bridge_->Connect(call_slot, slot_);
}

void CallRecording::RemoveCall(int call_slot) {
  if (Recording()) bridge_->Disconnect(call_slot, slot_);
}

void CallRecording::Forget() {
  recorder_.reset();
  slot_ = -1;
}

}  // namespace tellaro::sip
