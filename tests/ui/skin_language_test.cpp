/*
 * Checks how a locale string is mapped to a skin language, and how the current language picks the
 * layout file to load. In English a layout's "_cs" name becomes its twin without that suffix, and
 * names without it stay as they are.
 */
#include "ui/skin_language.h"

#include <gtest/gtest.h>

namespace tellaro::ui {
namespace {

TEST(SkinLanguage, AChineseLocaleGetsChineseAndEveryOtherEnglish) {
  // Any case of "zh" on its own or followed by a separator counts as Chinese. "zha" and "z" do
  // not.
  for (const char* chinese : {"zh", "zh_CN.UTF-8", "zh_TW", "ZH_hk", "zh-Hans"}) {
    EXPECT_EQ(SkinLanguageOf(chinese), SkinLanguage::kChinese) << chinese;
  }
  for (const char* other : {"", "C", "POSIX", "en", "en_GB.UTF-8", "de_DE", "zha", "z"}) {
    EXPECT_EQ(SkinLanguageOf(other), SkinLanguage::kEnglish) << other;
  }
}

TEST(SkinLanguage, EnglishLoadsEachLayoutsTwinAndChineseTheLayoutItself) {
  // The test expects Chinese as the starting language and sets it back at the end, so later tests
  // find the same state.
  ASSERT_EQ(CurrentSkinLanguage(), SkinLanguage::kChinese);
  EXPECT_EQ(LayoutFile("duilib_cs.xml"), "duilib_cs.xml");
  SetSkinLanguage(SkinLanguage::kEnglish);
  EXPECT_EQ(LayoutFile("duilib_cs.xml"), "duilib.xml");
  EXPECT_EQ(LayoutFile("dlg_cfg_cs.xml"), "dlg_cfg.xml");
  EXPECT_EQ(LayoutFile("frame_test.xml"), "frame_test.xml");
  SetSkinLanguage(SkinLanguage::kChinese);
  EXPECT_EQ(LayoutFile("dlg_his_cs.xml"), "dlg_his_cs.xml");
}

}  // namespace
}  // namespace tellaro::ui
