// The call line: placing and answering calls, following their states and
// the progress tones.
#include "text/utf8.h"
#include "sip/sip_engine.h"
#include "sip/sip_uri.h"

namespace tellaro::sip {
namespace {

constexpr stack::Tone kRingTone{440, 480, 2000, 4000, 12288};
constexpr stack::Tone kBusyTone{480, 620, 500, 500, 12288};
constexpr std::size_t kCallerNumberChars = 30;
constexpr std::size_t kDialNumberBytes = 63;
constexpr std::size_t kLineNumberChars = 31;

}  // namespace

// There is only one line, index 0. A call is on it only when its id matches line_.call_id, and an
// invalid id never matches.
int SipEngine::FindLineOfCall(stack::CallId call) const {
  return (call != stack::kInvalidId && line_.call_id == call) ? 0 : -1;
}

bool SipEngine::CurrentLineBusy() {
  auto lock = LockStack();
  return line_.call_id != stack::kInvalidId;
}

LineState SipEngine::CurrentLine() {
  auto lock = LockStack();
  return line_;
}

void SipEngine::SaveDialNumber() {
  auto lock = LockStack();
  line_.number = text::Utf8Truncate(dial_.Text(), kLineNumberChars);
}

void SipEngine::StopProgressTone() {
  auto lock = LockStack();
  tones_.StopProgress();
}

bool SipEngine::MakeOrAnswerCall() {
  auto lock = LockStack();
  // With the line busy the account need not be online, so a ringing call can still be answered.
  const bool line_free = line_.call_id == stack::kInvalidId;
  if (line_free && (ctx_.current_account == -1 || !ctx_.account.Online())) return false;
  tones_.StopKey();
  if (!endpoint_) return false;

  std::string uri;
  stack::Status status;
  if (!line_free) {
    // Only a call in kIncoming state is answered, with 200. A busy line in any other state does
    // nothing here and still returns true.
    if (line_.call_state == stack::CallState::kIncoming) status = endpoint_->AnswerCall(line_.call_id, 200);
  } else {
    const std::string number(text::Utf8Truncate(dial_.Text(), kDialNumberBytes));
    if (number.empty()) return false;
    // The busy tone of a call that ended moments ago is not this call's.
    tones_.StopProgress();
    line_.status = LineStatus::kPlacing;
    ctx_.observer.LineChanged(line_);
    // The typed number is escaped as the URI's user part.
    uri = "sip:" + EscapeSipUser(number) + "@" + ctx_.account.reg_srv;
    stack::CallId call = stack::kInvalidId;
    status = endpoint_->MakeCall(ctx_.account.acc_id, uri, nullptr, &call);
    // On failure the line stays free, and CallPlaced gets kInvalidId, so any write failure for the
    // row is told at once.
    line_.call_id = status.ok() ? call : stack::kInvalidId;
    call_log_.CallPlaced(number, line_.call_id);
  }
  if (!status.ok()) {
    line_.call_id = stack::kInvalidId;
    LogError("main_dlg", "Error making/answer call", status);
    // The URI is logged for a failed dial; for a failed answer it is empty.
    endpoint_->log().Write(1, "main_dlg", uri);
  }
  // True means the key was acted on, even when the stack call then failed.
  return true;
}

void SipEngine::HangUpLine() {
  auto lock = LockStack();
  tones_.StopKey();
  if (line_.call_id != stack::kInvalidId) {
    // The ringing is declined first, then the call is hung up.
    ringing_.Decline(line_.call_id);
    if (endpoint_) endpoint_->HangupCall(line_.call_id);
    // SetLineIndicator with kIdle on the current line resets line_ at once, so the disconnect
    // event that follows finds the line free.
    SetLineIndicator(current_line_ + 1, LineIndicator::kIdle);
  } else {
    tones_.StopProgress();
  }
}

int SipEngine::CurrentCallSeconds() {
  auto lock = LockStack();
  if (line_.call_id == stack::kInvalidId || !endpoint_) return 0;
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(line_.call_id, &info).ok()) return 0;
  return static_cast<int>(info.connect_duration_s);
}

void SipEngine::KeepCallLength(int seconds) {
  auto lock = LockStack();
  call_log_.KeepCallLength(line_.call_id, seconds);
}

void SipEngine::OnIncomingCall(stack::AccountId, stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  const std::string number = RemoteUserPart(info.remote_uri, kCallerNumberChars);
  // Every incoming call gets a history row, including one refused below as busy.
  call_log_.CallArrived(call, number);

  if (line_.call_id == stack::kInvalidId) {
    // The observer and the dial display are reached only through tasks posted to the window
    // thread.
    ctx_.window.Post([this, number] {
      ctx_.observer.CallArrived(number, true);
      SetDialText(number);
    });
    line_.call_id = call;
    line_.status = LineStatus::kNone;
    line_.call_state = stack::CallState::kIncoming;
    line_.number = text::Utf8Truncate(number, kLineNumberChars);
    ringing_.Start(call, number);
    tones_.PlayProgress(kRingTone);
    // A 180 answer tells the caller it is ringing; MakeOrAnswerCall later answers with 200.
    endpoint_->AnswerCall(call, 180);
  } else {
    ctx_.window.Post([this, number] { ctx_.observer.CallArrived(number, false); });
    // A second call on a busy line gets 486. It still ends through OnCallState, where CallEnded
    // files it as missed because it has a number and never connected.
    endpoint_->AnswerCall(call, 486);
    LogError("sip_dial_process", "busy here!", stack::Status());
  }
}

void SipEngine::OnIncomingCallRefused(const std::string& remote_uri) {
  call_log_.CallRefused(RemoteUserPart(remote_uri, kCallerNumberChars));
}

void SipEngine::OnCallState(stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  const stack::CallState state = info.state;
  const int line = FindLineOfCall(call);
  // An incoming call that reports kEarly keeps kIncoming, because MakeOrAnswerCall answers only a
  // call in kIncoming.
  if (line >= 0 && !(line_.call_state == stack::CallState::kIncoming && state == stack::CallState::kEarly)) {
    line_.call_state = state;
  }
  // This relies on the enum order: connecting and every later state end the ringing, and the flag
  // says whether the call was disconnected.
  if (state >= stack::CallState::kConnecting) ringing_.Stop(call, state == stack::CallState::kDisconnected);

  const bool current = line == current_line_;
  LineStatus status = LineStatus::kNone;
  MainWindowLink& w = ctx_.window;

  switch (state) {
    case stack::CallState::kCalling:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) status = LineStatus::kTrying;
      break;
    case stack::CallState::kIncoming:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) status = LineStatus::kIncoming;
      break;
    case stack::CallState::kEarly:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      // 183 means early media, so the local progress tone stops; 180 leaves it playing.
      if (current && info.last_status_code == 183) {
        call_log_.CallGotAnswer(call, CallAnswered::kEarlyMedia);
        status = LineStatus::kEarlyMedia;
        tones_.StopProgress();
      } else if (current && info.last_status_code == 180) {
        call_log_.CallGotAnswer(call, CallAnswered::kRinging);
        status = LineStatus::kRinging;
      }
      break;
    case stack::CallState::kConnecting:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) status = LineStatus::kConnecting;
      break;
    case stack::CallState::kConfirmed:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kConnected);
      tones_.StopProgress();
      call_log_.CallConnected(call);
      if (current) {
        call_log_.CallGotAnswer(call, CallAnswered::kConnected);
        status = LineStatus::kConnected;
      }
      // Stopping each timer before starting it makes a running call clock start again from zero.
      // The clock ticks each 1000 ms and the level meter each 100 ms.
      w.Post([this, current] {
        ctx_.observer.CallConnected(current);
        if (!current) return;
        ctx_.window.StopTimer(kCallClockTimer);
        ctx_.window.StartTimer(kCallClockTimer, 1000);
        ctx_.window.StopTimer(kLevelMeterTimer);
        ctx_.window.StartTimer(kLevelMeterTimer, 100);
      });
      break;
    case stack::CallState::kDisconnected: {
      // A call that ends while the line holds another one (a refused second
      // call, or one hung up just before the next was placed) leaves that
      // call's sound and notices alone.
      CallEnd end;
      end.on_current_line = current;
      // Example: after HangUpLine has reset line_, line is -1 but line_.call_id is invalid, so the
      // ending still counts as this call's and the busy tone plays. For a refused second call,
      // line_ still holds the first call, so the value is false and no busy tone plays.
      end.line_was_this_calls = line >= 0 || line_.call_id == stack::kInvalidId;
      // A call the far end abandoned says why it ended; any other end
      // needs no words.
      end.ended_for_silence = info.ended_for_silence;
      // The balance is asked for after every call that ends.
      QueryBalance();
      // The call's bridge port goes away with the call.
      call_slots_.Release(call);
      if (end.line_was_this_calls) {
        tones_.PlayProgress(kBusyTone);
        w.Post([this] {
          ctx_.window.StopTimer(kEndOfCallTimer);
          // The end-of-call timer starts again from 2000 ms, so the busy tone and display last
          // that long after the latest ending.
          ctx_.window.StartTimer(kEndOfCallTimer, 2000);
        });
      }
      // CallEnded erases the call's entry, so events for this call id after this point write
      // nothing.
      call_log_.CallEnded(call, static_cast<int>(info.connect_duration_s));
      w.Post([this, end] {
        if (end.on_current_line) {
          ctx_.window.StopTimer(kCallClockTimer);
          ctx_.window.StopTimer(kLevelMeterTimer);
          ClearDialText();
        }
        ctx_.observer.CallEnded(end);
      });
      // When the call held the current line, this reset of line_ makes the status update below
      // skip it.
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kIdle);
      break;
    }
    default:
      break;
  }

  // The status is published only while the call is still on the current line.
  if (line_.call_id == call && line == current_line_) {
    line_.status = status;
    w.Post([this, line = line_] { ctx_.observer.LineChanged(line); });
  }
}

void SipEngine::OnCallMediaState(stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  if (info.media_state != stack::MediaState::kActive) return;
  // The call's audio gets a bridge slot the first time its media becomes active.
  const int slot = call_slots_.Get(call);
  if (slot >= 0) {
    // Connecting both directions lets the device hear the call and the call hear the device.
    bridge_->Connect(slot, stack::Bridge::kSoundSlot);
    bridge_->Connect(stack::Bridge::kSoundSlot, slot);
    // The recorder hears the call too, but only while recording is on.
    recording_.AddCall(slot);
  }
  tones_.StopProgress();
}

void SipEngine::SetLineIndicator(int line_number, LineIndicator kind) {
  // An idle indicator on the current line clears the whole line state, which frees it for the next
  // call.
  if (kind == LineIndicator::kIdle && line_number == current_line_ + 1) line_ = LineState{};
  ctx_.window.Post([this, line_number, kind] { ctx_.observer.LineIndicatorChanged(line_number, kind); });
}

void SipEngine::HoldLine() {
  auto lock = LockStack();
  if (line_.call_id == stack::kInvalidId || !endpoint_) return;
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(line_.call_id, &info).ok()) return;
  if (info.media_state == stack::MediaState::kActive) {
    // The recorder is taken off the call before the hold, while the slot is still known.
    DisconnectRecorderFromLine(current_line_);
    endpoint_->SetHold(line_.call_id);
    const int slot = call_slots_.Get(line_.call_id);
    if (slot >= 0) {
      bridge_->Disconnect(slot, stack::Bridge::kSoundSlot);
      bridge_->Disconnect(stack::Bridge::kSoundSlot, slot);
    }
  } else {
    // Without active media there is only the progress tone to silence.
    tones_.StopProgress();
  }
}

void SipEngine::ResumeLine() {
  auto lock = LockStack();
  if (line_.call_id == stack::kInvalidId || !endpoint_) return;
  endpoint_->Reinvite(line_.call_id, true);
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(line_.call_id, &info).ok()) return;
  if (info.media_state == stack::MediaState::kActive) {
    ConnectRecorderToLine(current_line_);
    const int slot = call_slots_.Get(line_.call_id);
    if (slot >= 0) {
      bridge_->Connect(slot, stack::Bridge::kSoundSlot);
      bridge_->Connect(stack::Bridge::kSoundSlot, slot);
    }
  } else {
    // Without active media the ring tone plays again.
    tones_.PlayProgress(kRingTone);
  }
}

}  // namespace tellaro::sip
