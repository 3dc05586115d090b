// The settings dialog's audio devices page: microphone and speaker, their
// levels, live meters and the loop-back test. Every change acts on the
// running stack at once; the choices are kept in the settings.
#include <cstdlib>
#include <string>

#include "text/utf8.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/dialogs/settings/markup_safe.h"
#include "ui/kit/combo.h"
#include "ui/kit/list_element.h"
#include "ui/kit/progress.h"
#include "ui/kit/tab_layout.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// Room for a device name in a row: 42 characters with the font markup.
constexpr std::size_t kDeviceRowNameChars = 33;

CListLabelElementUI* DeviceRow(const sip::SoundDeviceInfo& device, int index) {
  auto* row = new CListLabelElementUI;
  row->SetText("{f 3}" + MarkupSafe(text::Utf8Truncate(device.name, kDeviceRowNameChars)) + "{/f}");
  row->SetUserData(std::to_string(index));
  return row;
}

// The device index a row stands for; -1 without a selected row.
int SelectedDevice(CComboUI* list) {
  if (!list) return -1;
  CControlUI* row = list->GetItemAt(list->GetCurSel());
  return row ? std::atoi(row->GetUserData().c_str()) : -1;
}

}  // namespace

void CDlgCfgWnd::FillDeviceLists() {
  const sip::SoundDevicePair current = telephony_->CurrentSoundDevices();
  // The names stored on a change must be those of the rows shown.
  snd_dev_table_ = telephony_->SoundDevices();
  auto* mic_list = Find<CComboUI>("mic_list");
  auto* spk_list = Find<CComboUI>("spk_list");
  if (!mic_list || !spk_list) return;
  mic_list->RemoveAll();
  spk_list->RemoveAll();
  int mic_row = -1;
  int spk_row = -1;
  for (std::size_t i = 0; i < snd_dev_table_.size(); ++i) {
    const int index = static_cast<int>(i);
    const sip::SoundDeviceInfo& device = snd_dev_table_[i];
    if (device.input_channels > 0) {
      if (index == current.capture) mic_row = mic_list->GetCount();
      mic_list->Add(DeviceRow(device, index));
    }
    if (device.output_channels > 0) {
      if (index == current.playback) spk_row = spk_list->GetCount();
      spk_list->Add(DeviceRow(device, index));
    }
  }
  if (mic_row >= 0) mic_list->SelectItem(mic_row);
  if (spk_row >= 0) spk_list->SelectItem(spk_row);
}

void CDlgCfgWnd::ChangeDevices() {
  const int capture = SelectedDevice(Find<CComboUI>("mic_list"));
  const int playback = SelectedDevice(Find<CComboUI>("spk_list"));
  telephony_->SetSoundDevices(capture, playback);
  const auto known = [this](int index) { return index >= 0 && index < static_cast<int>(snd_dev_table_.size()); };
  if (known(capture)) ctx_.settings.microphone_dev = snd_dev_table_[capture].name;
  if (known(playback)) ctx_.settings.speaker_dev = snd_dev_table_[playback].name;
}

void CDlgCfgWnd::ChangeLevel(CControlUI* slider) {
  auto* bar = dynamic_cast<CProgressUI*>(slider);
  if (!bar) return;
  const int value = bar->GetValue();
  if (slider->GetName() == "slider_mic") {
    telephony_->SetMicrophoneLevel(value);
    ctx_.settings.snd_rx_level = static_cast<std::uint8_t>(value);
  } else {
    telephony_->SetSpeakerLevel(value);
    ctx_.settings.snd_tx_level = static_cast<std::uint8_t>(value);
  }
  ctx_.main_window.SetValue(slider->GetName(), value);
}

void CDlgCfgWnd::SetHardwareTest(bool on) {
  telephony_->SetSoundLoopback(on);
  hw_testing_ = on;
  SetTextOf("hw_test", ui::SkinText(&manager_, on ? "uistr_hw_tstop" : "uistr_hw_tstart"));
}

void CDlgCfgWnd::RefreshLevelMeters() {
  // Reading the levels keeps the microphone open; only the audio page shows them.
  auto* pages = Find<CTabLayoutUI>("tab_cfg");
  if (!pages || pages->GetCurSel() != kPageHardware) return;
  const sip::SoundLevels levels = telephony_->SoundLevels();
  if (auto* mic = Find<CProgressUI>("mic_detect")) mic->SetValue(levels.rx);
  if (auto* spk = Find<CProgressUI>("spk_detect")) spk->SetValue(levels.tx);
}

}  // namespace tellaro::dialogs
