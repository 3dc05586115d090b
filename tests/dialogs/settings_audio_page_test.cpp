// The audio devices page: device lists from the sound hardware, device and
// level changes reaching the stack and the main window, the loop-back test.
#include <gtest/gtest.h>

#include <string>

#include "settings_fixture.h"
#include "ui/kit/combo.h"
#include "ui/kit/slider.h"

namespace tellaro::dialogs {
namespace {

using testing::SettingsFixture;
using DevicePair = stack::SoundManager::DevicePair;

class AudioPage : public SettingsFixture {
 protected:
  // Each row reads as its text, " #", and its user data, which is the device's index in
  // fake_devices_.
  std::vector<std::string> Rows(std::string_view list_name) {
    std::vector<std::string> rows;
    auto* list = Find<kit::CComboUI>(list_name);
    for (int i = 0; i < list->GetCount(); ++i) {
      rows.push_back(list->GetItemAt(i)->GetText() + " #" + list->GetItemAt(i)->GetUserData());
    }
    return rows;
  }

  // The user lets go of a slider at `value`.
  void MoveSlider(std::string_view name, int value) {
    auto* slider = Find<kit::CSliderUI>(name);
    slider->SetValue(value);
    dialog_->manager().SendNotify(slider, "valuechanged");
  }
};

TEST_F(AudioPage, WithoutSoundHardwareBothListsStayEmpty) {
  OpenDialog();
  Click("cfg_adv");
  EXPECT_TRUE(Rows("mic_list").empty());
  EXPECT_TRUE(Rows("spk_list").empty());
  // With no devices nothing is chosen, and the engine keeps an empty device pair.
  EXPECT_EQ(window_->engine()->CurrentSoundDevices(), DevicePair{});
}

TEST_F(AudioPage, ListsShowTheDevicesAndSelectTheOnesInUse) {
  // A device with a non-zero second field is listed for the microphone, and one with a non-zero
  // third field for the speaker. The headset has both, so it appears in both lists.
  fake_devices_ = {{"Built-in Microphone", 2, 0, 48000},
                   {"HDMI Output", 0, 2, 48000},
                   {"USB Headset {b}with a name much longer than a row", 1, 2, 16000}};
  // The current pair is microphone 2 and speaker 1, which select row 1 of the microphone list and
  // row 0 of the speaker list.
  fake_current_ = {2, 1};
  Settings().microphone_dev = Settings().speaker_dev = "";
  OpenDialog();
  Click("cfg_adv");
  // Row texts get font markup, braces turned into parentheses and long names cut short; the stored
  // settings below keep the full name.
  EXPECT_EQ(Rows("mic_list"),
            (std::vector<std::string>{"{f 3}Built-in Microphone{/f} #0",
                                      "{f 3}USB Headset (b)with a name much l{/f} #2"}));
  EXPECT_EQ(Rows("spk_list"), (std::vector<std::string>{"{f 3}HDMI Output{/f} #1",
                                                        "{f 3}USB Headset (b)with a name much l{/f} #2"}));
  EXPECT_EQ(Find<kit::CComboUI>("mic_list")->GetCurSel(), 1);
  EXPECT_EQ(Find<kit::CComboUI>("spk_list")->GetCurSel(), 0);
  // Each selection set the devices; the first found no speaker row yet.
  EXPECT_EQ(chosen_devices_, (std::vector<DevicePair>{{2, -1}, {2, 1}}));
  EXPECT_EQ(Settings().microphone_dev, "USB Headset {b}with a name much longer than a row");
  EXPECT_EQ(Settings().speaker_dev, "HDMI Output");

  Find<kit::CComboUI>("mic_list")->SelectItem(0);
  // Picking microphone row 0 keeps speaker 1 and stores the new microphone name.
  EXPECT_EQ(chosen_devices_.back(), (DevicePair{0, 1}));
  EXPECT_EQ(Settings().microphone_dev, "Built-in Microphone");

  // Every click on the header reads the devices again and sets them again.
  chosen_devices_.clear();
  Click("cfg_basic");
  Click("cfg_adv");
  EXPECT_EQ(chosen_devices_, (std::vector<DevicePair>{{0, -1}, {0, 1}}));
}

TEST_F(AudioPage, DefaultDevicesLeaveTheListsWithoutSelection) {
  fake_devices_ = {{"Built-in Microphone", 2, 0, 48000}, {"HDMI Output", 0, 2, 48000}};
  // Default devices match no row, so neither list gets a selection and no pair is set.
  fake_current_ = {stack::SoundManager::kDefaultDevice, stack::SoundManager::kDefaultDevice};
  OpenDialog();
  Click("cfg_adv");
  EXPECT_EQ(Find<kit::CComboUI>("mic_list")->GetCurSel(), -1);
  EXPECT_EQ(Find<kit::CComboUI>("spk_list")->GetCurSel(), -1);
  EXPECT_TRUE(chosen_devices_.empty());
}

TEST_F(AudioPage, LevelsMoveTheMainWindowsSlidersButNotTheOtherWay) {
  OpenDialog();
  Click("cfg_adv");
  // slider_mic drives snd_rx_level and slider_spk drives snd_tx_level.
  MoveSlider("slider_mic", 70);
  MoveSlider("slider_spk", 12);
  auto* main_mic = dynamic_cast<kit::CSliderUI*>(window_->manager().FindControl("slider_mic"));
  auto* main_spk = dynamic_cast<kit::CSliderUI*>(window_->manager().FindControl("slider_spk"));
  EXPECT_EQ(main_mic->GetValue(), 70);
  EXPECT_EQ(main_spk->GetValue(), 12);
  EXPECT_EQ(Settings().snd_rx_level, 70);
  EXPECT_EQ(Settings().snd_tx_level, 12);

  // The link runs one way: a change in the main window updates the stored level but not the
  // dialog's slider.
  main_mic->SetValue(40);
  window_->manager().SendNotify(main_mic, "valuechanged");
  EXPECT_EQ(Find<kit::CSliderUI>("slider_mic")->GetValue(), 70);
  EXPECT_EQ(Settings().snd_rx_level, 40);
}

TEST_F(AudioPage, TheTestButtonTogglesTheLoopBack) {
  OpenDialog();
  Click("cfg_adv");
  EXPECT_EQ(TextOf("hw_test"), "硬件测试");
  Click("hw_test");
  EXPECT_TRUE(window_->engine()->SoundLoopback());
  // The button text switches between the test label and the stop label with each click.
  EXPECT_EQ(TextOf("hw_test"), "测试停止");
  Click("hw_test");
  EXPECT_FALSE(window_->engine()->SoundLoopback());
  EXPECT_EQ(TextOf("hw_test"), "硬件测试");
}

}  // namespace
}  // namespace tellaro::dialogs
