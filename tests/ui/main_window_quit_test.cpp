// Quitting the main window: every way asks first; No changes nothing, Yes
// saves the settings with the slider levels, removes the icon and ends the
// loop with exit code 0.
#include "tests/ui/main_window_fixture.h"
#include "ui/kit/slider.h"

namespace tellaro::ui::testing {
namespace {

using MainWindowQuit = MainWindowFixture;

TEST_F(MainWindowQuit, NoKeepsRunningAndSavesNothingYesSavesTheSliderLevelAndExitsZero) {
  LogIn();
  ASSERT_TRUE(desktop_.tray.Added());
  const std::string stored = StoredSystemRow();
  ASSERT_FALSE(stored.empty());

  // Drag the speaker slider to its right end with the mouse.
  auto* slider = dynamic_cast<kit::CSliderUI*>(Control("slider_spk"));
  ASSERT_NE(slider, nullptr);
  window_->manager().UpdateLayout();
  const kit::Rect pos = slider->GetPos();
  const kit::Point middle{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  backend_.MouseDown(*window_, middle);
  backend_.MouseMove(*window_, {pos.right + 20, middle.y});
  backend_.MouseUp(*window_, {pos.right + 20, middle.y});
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(Settings().snd_tx_level, 100);

  // The close button, Alt+F4 (the desktop's close command) and the menu all ask.
  for (int way = 0; way < 3; ++way) {
    desktop_.message_box.QueueAnswer(platform::kIdNo);
    if (way == 0) ClickOn("closebtn");
    if (way == 1) window_->SendMessage(kit::WM_SYSCOMMAND, kit::SC_CLOSE, 0);
    if (way == 2) window_->SendMessage(kit::WM_COMMAND, kCmdQuit, 0);
    backend_.RunPending();
    const auto boxes = desktop_.message_box.TakeShown();
    ASSERT_EQ(boxes.size(), 1u) << way;
    EXPECT_EQ(boxes[0].text, "确认退出？");
    EXPECT_EQ(boxes[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
    EXPECT_FALSE(backend_.QuitRequested()) << way;
  }
  EXPECT_TRUE(window_->IsWindowVisible());
  EXPECT_TRUE(desktop_.tray.Added());
  EXPECT_EQ(StoredSystemRow(), stored);
  // Still running: a call to the echo number connects, and stays up until the quit.
  ClickOn("btn_num_6");
  ClickOn("btn_num_0");
  ClickOn("btn_num_0");
  ClickOn("btn_dial");
  ASSERT_TRUE(WaitFor([&] { return window_->engine()->CurrentCallSeconds() >= 1; })) << service_.log();

  desktop_.message_box.QueueAnswer(platform::kIdYes);
  window_->SendMessage(kit::WM_SYSCOMMAND, kit::SC_CLOSE, 0);
  EXPECT_TRUE(backend_.QuitRequested());
  EXPECT_EQ(backend_.ExitCode(), 0);
  EXPECT_FALSE(desktop_.tray.Added());
  EXPECT_EQ(exit_code_, -1) << "an ordinary quit, not a fatal stack error";
  const std::string saved = StoredSystemRow();
  EXPECT_NE(saved, stored);
  EXPECT_NE(saved.find("snd_tx_level=100;"), std::string::npos) << saved;
  // The stack is gone and took the call with it.
  EXPECT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
}

}  // namespace
}  // namespace tellaro::ui::testing
