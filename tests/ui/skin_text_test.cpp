/*
 * Checks that SkinText reads the text of the skin control with the given name: every call reads
 * the current text, and a missing control, a missing manager or a control with no text each give
 * an empty string.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame_test_skin.h"
#include "ui/kit/control_manager.h"
#include "ui/skin_text.h"

namespace tellaro::ui {
namespace {

TEST(SkinTextTest, ReadsLabelsFreshAndMissingKeysAreEmpty) {
  test::SkinArchive skin("frame.xml", test::kFrameLayout);
  kit::CControlManagerUI manager;
  ASSERT_TRUE(manager.AttachDialog(manager.BuildLayout("frame.xml")));
  EXPECT_EQ(SkinText(&manager, "uistr_quit_alert"), "确认退出？");
  EXPECT_EQ(SkinText(&manager, "uistr_dbrun"), "line one\nline two");
  EXPECT_NE(manager.FindControl("uistr_call_extna"), nullptr);
  // The control exists but carries no text, which gives the same empty result as a missing key.
  EXPECT_EQ(SkinText(&manager, "uistr_call_extna"), "");
  EXPECT_EQ(SkinText(&manager, "uistr_absent"), "");
  EXPECT_EQ(SkinText(nullptr, "uistr_quit_alert"), "");
  manager.FindControl("uistr_quit_alert")->SetText("changed");
  // The changed text shows up at once, so SkinText holds no copy of its own.
  EXPECT_EQ(SkinText(&manager, "uistr_quit_alert"), "changed");
}

}  // namespace
}  // namespace tellaro::ui
