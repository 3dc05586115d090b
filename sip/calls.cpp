// The call line: placing and answering calls, following their states, the
// progress tones and the history rows.
#include "text/utf8.h"
#include "store/call_history.h"
#include "sip/sip_engine.h"
#include "sip/sip_uri.h"
#include "sip/text_format.h"

namespace tellaro::sip {
namespace {

constexpr stack::Tone kRingTone{440, 480, 2000, 4000, 12288};
constexpr stack::Tone kBusyTone{480, 620, 500, 500, 12288};
constexpr std::size_t kCallerNumberChars = 30;
constexpr std::size_t kDialNumberBytes = 63;
constexpr std::size_t kLineNumberChars = 31;
// Missed calls from one number within this time share one history row.
constexpr auto kMissedCallCollapse = std::chrono::minutes(1);
// Written this often (the clock ticks each second), a history row lags its call by less than 10 s.
constexpr int kHistoryLengthInterval = 9;

}  // namespace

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

void SipEngine::SaveDialNumber(std::string_view number) {
  auto lock = LockStack();
  line_.number = text::Utf8Truncate(number, kLineNumberChars);
}

void SipEngine::StopProgressTone() {
  auto lock = LockStack();
  if (!progress_tone_) return;
  if (bridge_) {
    bridge_->Disconnect(progress_slot_, stack::Bridge::kSoundSlot);
    bridge_->RemovePort(progress_slot_);
  }
  progress_tone_->Stop();
  progress_tone_.reset();
  progress_slot_ = -1;
}

void SipEngine::PlayProgressTone(const stack::Tone& tone) {
  StopProgressTone();
  if (!bridge_) return;
  auto generator = std::make_shared<stack::ToneGenerator>();
  generator->Play(std::span(&tone, 1), true);
  const int slot = bridge_->AddPort(generator);
  if (slot < 0) return;
  bridge_->Connect(slot, stack::Bridge::kSoundSlot);
  progress_tone_ = std::move(generator);
  progress_slot_ = slot;
}

int SipEngine::CallSlot(stack::CallId call) {
  for (const auto& [id, slot] : call_slots_) {
    if (id == call) return slot;
  }
  if (!endpoint_ || !bridge_) return -1;
  auto audio = endpoint_->CallAudio(call);
  if (!audio) return -1;
  const int slot = bridge_->AddPort(std::move(audio));
  if (slot >= 0) call_slots_.emplace_back(call, slot);
  return slot;
}

void SipEngine::ReleaseCallSlot(stack::CallId call) {
  for (auto it = call_slots_.begin(); it != call_slots_.end(); ++it) {
    if (it->first != call) continue;
    if (bridge_) bridge_->RemovePort(it->second);
    call_slots_.erase(it);
    return;
  }
}

void SipEngine::MakeOrAnswerCall() {
  auto lock = LockStack();
  const bool line_free = line_.call_id == stack::kInvalidId;
  if (line_free && (ctx_.current_account == -1 || !ctx_.account.Online())) return;
  StopKeyTone();
  if (!endpoint_) return;

  std::string uri;
  stack::Status status;
  if (!line_free) {
    if (line_.call_state == kStateIncoming) status = endpoint_->AnswerCall(line_.call_id, 200);
  } else {
    const std::string number(text::Utf8Truncate(ctx_.window.GetText("edit_dialnum"), kDialNumberBytes));
    if (number.empty()) return;
    // The busy tone of a call that ended moments ago is not this call's.
    StopProgressTone();
    ctx_.window.SetText("stat_callout", ctx_.window.Text("uistr_call_process"));
    uri = "sip:" + EscapeSipUser(number) + "@" + ctx_.account.reg_srv;
    stack::CallId call = stack::kInvalidId;
    status = endpoint_->MakeCall(ctx_.account.acc_id, uri, nullptr, &call);
    line_.call_id = status.ok() ? call : stack::kInvalidId;
    HistoryEntry entry;
    entry.row = InsertHistoryRow(ctx_.db, number, CallType::kOutgoing);
    if (entry.row == 0) HistoryWriteFailed("main_dlg", entry);
    if (status.ok()) {
      history_rows_[call] = entry;
    } else if (!entry.failure.empty()) {
      TellHistoryNotSaved(entry);
    }
  }
  if (!status.ok()) {
    line_.call_id = stack::kInvalidId;
    LogError("main_dlg", "Error making/answer call", status);
    endpoint_->log().Write(1, "main_dlg", uri);
  }
  ctx_.window.SetFocus("btn_dial");
}

void SipEngine::HangUpLine() {
  auto lock = LockStack();
  StopKeyTone();
  if (line_.call_id != stack::kInvalidId) {
    if (line_.call_id == ringing_call_) ringing_declined_ = true;
    if (endpoint_) endpoint_->HangupCall(line_.call_id);
    SetLineIndicator(current_line_ + 1, LineIndicator::kIdle);
  } else {
    StopProgressTone();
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
  const auto entry = history_rows_.find(line_.call_id);
  if (entry == history_rows_.end() || seconds < entry->second.length_written + kHistoryLengthInterval) return;
  if (!SetHistoryLength(ctx_.db, entry->second.row, seconds)) HistoryWriteFailed("main_dlg", entry->second);
  entry->second.length_written = seconds;
}

void SipEngine::OnIncomingCall(stack::AccountId, stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  ctx_.window.Post([this] { ctx_.window.ShowNormal(); });

  const std::string number = RemoteUserPart(info.remote_uri, kCallerNumberChars);
  HistoryEntry& entry = history_rows_[call];
  entry.number = number;
  entry.row = InsertHistoryRow(ctx_.db, number, CallType::kIncoming);
  if (entry.row == 0) HistoryWriteFailed("sip_dial_process", entry);

  if (line_.call_id == stack::kInvalidId) {
    ctx_.window.Post([this, number] {
      ctx_.window.SetVisible("last_callhis_list", false);
      ctx_.window.SetVisible("edit_dialnum", true);
      ctx_.window.SetText("edit_dialnum", number);
      ctx_.window.SetText("stat_callin", FormatSkinText(ctx_.window.Text("uistr_call_callin"), number));
    });
    line_.call_id = call;
    line_.call_state = kStateIncoming;
    line_.number = text::Utf8Truncate(number, kLineNumberChars);
    ringing_call_ = call;
    ringing_number_ = number;
    ringing_declined_ = false;
    ctx_.window.Post([this, number] { ctx_.window.CallRings(number); });
    PlayProgressTone(kRingTone);
    endpoint_->AnswerCall(call, 180);
  } else {
    ctx_.window.Post([this, number] {
      ctx_.window.SetText("stat_callin", FormatSkinText(ctx_.window.Text("uistr_call_missing"), number));
    });
    endpoint_->AnswerCall(call, 486);
    LogError("sip_dial_process", "busy here!", stack::Status());
  }
}

void SipEngine::OnIncomingCallRefused(const std::string& remote_uri) {
  HistoryEntry entry;
  entry.row = InsertHistoryRow(ctx_.db, RemoteUserPart(remote_uri, kCallerNumberChars), CallType::kIncoming);
  if (entry.row == 0) HistoryWriteFailed("sip_dial_process", entry);
  if (!entry.failure.empty()) TellHistoryNotSaved(entry);
}

void SipEngine::OnCallState(stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  const int state = static_cast<int>(info.state);
  const int line = FindLineOfCall(call);
  if (line >= 0 && !(line_.call_state == kStateIncoming && state == kStateEarly)) line_.call_state = state;
  if (state >= kStateConnecting) StopRinging(call, state == kStateDisconnected);

  const bool current = line == current_line_;
  const auto entry_it = history_rows_.find(call);
  HistoryEntry* entry = entry_it == history_rows_.end() ? nullptr : &entry_it->second;
  auto set_answered = [&](CallAnswered answered) {
    if (entry && !SetHistoryAnswered(ctx_.db, entry->row, answered)) HistoryWriteFailed("sip_dial_process", *entry);
  };
  std::string text_key;
  MainWindowLink& w = ctx_.window;

  switch (state) {
    case kStateCalling:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) text_key = "uistr_call_tring";
      break;
    case kStateIncoming:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) text_key = "uistr_call_incoming";
      break;
    case kStateEarly:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current && info.last_status_code == 183) {
        set_answered(CallAnswered::kEarlyMedia);
        text_key = "uistr_call_tone";
        StopProgressTone();
      } else if (current && info.last_status_code == 180) {
        set_answered(CallAnswered::kRinging);
        text_key = "uistr_call_ring";
      }
      break;
    case kStateConnecting:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kActive);
      if (current) text_key = "uistr_call_connecting";
      break;
    case kStateConfirmed:
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kConnected);
      StopProgressTone();
      w.Post([this] {
        const std::string incoming = ctx_.window.Text("uistr_call_str_ci");
        if (!incoming.empty() && ctx_.window.GetText("stat_callin").find(incoming) != std::string::npos) {
          ctx_.window.SetText("stat_callin", "");
        }
      });
      if (entry) entry->connected = true;
      if (current) {
        set_answered(CallAnswered::kConnected);
        text_key = "uistr_call_connected";
        w.Post([this] {
          ctx_.window.StopTimer(kCallClockTimer);
          ctx_.window.StartTimer(kCallClockTimer, 1000);
          ctx_.window.StopTimer(kLevelMeterTimer);
          ctx_.window.StartTimer(kLevelMeterTimer, 100);
          ctx_.window.SetValue("mic_detect", 0);
          ctx_.window.SetValue("spk_detect", 0);
        });
      }
      break;
    case kStateDisconnected: {
      // A call that ends while the line holds another one (a refused second
      // call, or one hung up just before the next was placed) leaves that
      // call's sound and notices alone.
      const bool line_is_this_calls = line >= 0 || line_.call_id == stack::kInvalidId;
      QueryBalance();
      ReleaseCallSlot(call);
      if (line_is_this_calls) {
        PlayProgressTone(kBusyTone);
        w.Post([this] {
          ctx_.window.StopTimer(kEndOfCallTimer);
          ctx_.window.StartTimer(kEndOfCallTimer, 2000);
        });
      }
      if (entry) {
        if (!SetHistoryLength(ctx_.db, entry->row, static_cast<int>(info.connect_duration_s))) {
          HistoryWriteFailed("sip_dial_process", *entry);
        }
        if (!entry->number.empty() && !entry->connected) CollapseMissedCall(*entry);
        if (!entry->failure.empty()) TellHistoryNotSaved(*entry);
        history_rows_.erase(entry_it);
      }
      if (current) {
        // A call the far end abandoned says why it ended; any other end
        // needs no words.
        const bool silent = info.ended_for_silence;
        w.Post([this, silent] {
          ctx_.window.StopTimer(kCallClockTimer);
          ctx_.window.StopTimer(kLevelMeterTimer);
          ctx_.window.SetText("edit_dialnum", "");
          ctx_.window.SetText("stat_callout", silent ? ctx_.window.Text("uistr_call_no_media") : "");
          ctx_.window.ReloadRecentCalls();
          ctx_.window.SetVisible("last_callhis_list", true);
          ctx_.window.SetVisible("edit_dialnum", false);
        });
      }
      if (line_is_this_calls) {
        w.Post([this] {
          const std::string incoming = ctx_.window.Text("uistr_call_str_ci");
          const std::string notice = ctx_.window.GetText("stat_callin");
          if (incoming.empty() || notice.find(incoming) == std::string::npos) return;
          ctx_.window.SetText("stat_callin",
                              notice.substr(0, notice.find(' ')) + " " + ctx_.window.Text("uistr_call_str_ms"));
        });
      }
      if (line >= 0) SetLineIndicator(line + 1, LineIndicator::kIdle);
      break;
    }
    default:
      break;
  }

  if (line_.call_id == call && line == current_line_) {
    w.Post([this, call, text_key] {
      const std::string text = text_key.empty() ? std::string() : ctx_.window.Text(text_key);
      ctx_.window.SetText("stat_callout", text);
      auto lock = LockStack();
      if (line_.call_id == call) line_.status_text = text;
    });
  }
}

void SipEngine::StopRinging(stack::CallId call, bool ended) {
  if (call != ringing_call_) return;
  const bool missed = ended && !ringing_declined_;
  ctx_.window.Post([this, number = ringing_number_, missed] { ctx_.window.CallStoppedRinging(number, missed); });
  ringing_call_ = stack::kInvalidId;
  ringing_number_.clear();
  ringing_declined_ = false;
}

void SipEngine::CollapseMissedCall(HistoryEntry& entry) {
  const auto now = std::chrono::steady_clock::now();
  if (last_missed_.row != 0 && last_missed_.number == entry.number && now - last_missed_.at < kMissedCallCollapse) {
    if (!DeleteHistoryRow(ctx_.db, entry.row)) HistoryWriteFailed("sip_dial_process", entry);
    return;
  }
  last_missed_ = MissedCallRow{entry.number, entry.row, now};
}

void SipEngine::HistoryWriteFailed(std::string_view sender, HistoryEntry& entry) {
  // The first failure says it all: the later writes of the call fail alike,
  // or have no row to update. A database that never opened was reported at
  // start-up.
  if (!entry.failure.empty() || !ctx_.db.IsOpen()) return;
  entry.failure = ConfigDatabase::LastFailure();
  if (entry.failure.empty()) entry.failure = "unknown database error";
  if (endpoint_) endpoint_->log().Write(1, sender, "Call history not saved: " + entry.failure);
}

void SipEngine::TellHistoryNotSaved(const HistoryEntry& entry) {
  ctx_.window.Post([this, reason = entry.failure] {
    ctx_.window.ShowNotice(ctx_.window.Text("uistr_his_not_saved") + "\n" + reason);
  });
}

void SipEngine::OnCallMediaState(stack::CallId call) {
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(call, &info).ok()) return;
  if (info.media_state != stack::MediaState::kActive) return;
  const int slot = CallSlot(call);
  if (slot >= 0) {
    bridge_->Connect(slot, stack::Bridge::kSoundSlot);
    bridge_->Connect(stack::Bridge::kSoundSlot, slot);
    if (recording_ && recorder_slot_ >= 0) bridge_->Connect(slot, recorder_slot_);
  }
  StopProgressTone();
}

void SipEngine::SetLineIndicator(int line_number, LineIndicator kind) {
  const std::string name = "line_" + std::to_string(line_number);
  if (kind == LineIndicator::kIdle && line_number == current_line_ + 1) line_ = LineState{};
  std::string selected;
  std::string normal;
  switch (kind) {
    case LineIndicator::kIdle:
      selected = "iconbutton_down.bmp";
      normal = "iconbutton_hot.bmp";
      break;
    case LineIndicator::kActive:
      selected = "iconbutton_down_do.bmp";
      normal = "iconbutton_hot_do.bmp";
      break;
    case LineIndicator::kConnected:
      selected = "iconbutton_down_con.bmp";
      normal = "iconbutton_hot_con.bmp";
      break;
  }
  ctx_.window.Post([this, name, selected, normal] {
    if (ctx_.window.HasControl(name)) ctx_.window.SetImages(name, normal, normal, "", selected, normal);
  });
}

void SipEngine::HoldLine() {
  auto lock = LockStack();
  if (line_.call_id == stack::kInvalidId || !endpoint_) return;
  stack::CallInfo info;
  if (!endpoint_->GetCallInfo(line_.call_id, &info).ok()) return;
  if (info.media_state == stack::MediaState::kActive) {
    DisconnectRecorderFromLine(current_line_);
    endpoint_->SetHold(line_.call_id);
    const int slot = CallSlot(line_.call_id);
    if (slot >= 0) {
      bridge_->Disconnect(slot, stack::Bridge::kSoundSlot);
      bridge_->Disconnect(stack::Bridge::kSoundSlot, slot);
    }
  } else {
    StopProgressTone();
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
    const int slot = CallSlot(line_.call_id);
    if (slot >= 0) {
      bridge_->Connect(slot, stack::Bridge::kSoundSlot);
      bridge_->Connect(stack::Bridge::kSoundSlot, slot);
    }
  } else {
    PlayProgressTone(kRingTone);
  }
}

}  // namespace tellaro::sip
