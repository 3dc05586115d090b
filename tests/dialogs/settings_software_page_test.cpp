// The software page: the autostart entry, start hidden, and the codec lists
// whose order reaches the running stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings_fixture.h"
#include "support/read_file.h"
#include "ui/kit/list.h"
#include "ui/kit/option.h"

namespace tellaro::dialogs {
namespace {

using testing::SettingsFixture;
using tellaro::testing::ReadFile;
using Names = std::vector<std::string>;

// Reads the codec lists, selects their rows with the mouse, and reads what the running engine
// offers, so the tests can check the lists and the stack separately.
class SoftwarePage : public SettingsFixture {
 protected:
  // Row texts in list order; the named list must exist, since Find's result is used unchecked.
  Names Rows(std::string_view list_name) {
    Names rows;
    auto* list = Find<kit::CListUI>(list_name);
    for (int i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetItemAt(i)->GetText());
    return rows;
  }
  // Selects row `index` of a codec list with the mouse.
  void ClickRow(std::string_view list_name, int index) {
    auto* list = Find<kit::CListUI>(list_name);
    // Rows may have moved since the last layout, so positions are refreshed before one is read.
    dialog_->manager().UpdateLayout();
    const kit::Rect r = list->GetItemAt(index)->GetPos();
    backend_.Click(*dialog_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // Stops the test if the click did not select the row, so later moves never act on a stale
    // selection.
    ASSERT_EQ(list->GetCurSel(), index);
  }
  // The first offered codec ids, without their rates.
  Names Offered(std::size_t count) {
    Names names;
    for (const std::string& id : window_->engine()->OfferedCodecs()) {
      if (names.size() == count) break;
      // An id such as "PCMU/8000" becomes "PCMU"; an id without '/' stays whole, since find
      // returns npos.
      names.push_back(id.substr(0, id.find('/')));
    }
    return names;
  }
};

TEST_F(SoftwarePage, ListsShowTheCodecsInUseAndTheRest) {
  OpenDialog();
  EXPECT_EQ(Rows("codec_ac"), (Names{"G729", "PCMA", "PCMU"}));
  EXPECT_EQ(Rows("codec_av"), (Names{"G723", "iLBC"}));
}

TEST_F(SoftwarePage, FillingSkipsEmptyNamesAndMatchesKnownOnesWithoutCase) {
  OpenDialog();
  // Empty names are dropped, rows keep the case given, and "pcmu" still takes PCMU out of the
  // unused list.
  dialog_->FillCodecLists("pcmu||G722|");
  EXPECT_EQ(Rows("codec_ac"), (Names{"pcmu", "G722"}));
  EXPECT_EQ(Rows("codec_av"), (Names{"G729", "G723", "PCMA", "iLBC"}));
}

TEST_F(SoftwarePage, MovingCodecsChangesOnlyTheLists) {
  OpenDialog();
  // With nothing selected, the up button leaves the list as it was.
  Click("btn_cd_up");  // nothing selected anywhere
  EXPECT_EQ(Rows("codec_ac"), (Names{"G729", "PCMA", "PCMU"}));
  ClickRow("codec_ac", 0);
  Click("btn_cd_up");
  // The top row cannot move up; down then swaps rows 0 and 1, and the selection follows G729 to
  // row 1.
  EXPECT_EQ(Rows("codec_ac"), (Names{"G729", "PCMA", "PCMU"}));
  Click("btn_cd_down");
  EXPECT_EQ(Rows("codec_ac"), (Names{"PCMA", "G729", "PCMU"}));
  EXPECT_EQ(Find<kit::CListUI>("codec_ac")->GetCurSel(), 1);
  ClickRow("codec_ac", 2);
  Click("btn_cd_down");
  EXPECT_EQ(Rows("codec_ac"), (Names{"PCMA", "G729", "PCMU"}));
  Click("btn_cd_up");
  EXPECT_EQ(Rows("codec_ac"), (Names{"PCMA", "PCMU", "G729"}));
  EXPECT_EQ(Find<kit::CListUI>("codec_ac")->GetCurSel(), 1);
  // The removed codec goes to the end of the unused list, and an added one goes to the end of the
  // used list.
  Click("btn_cd_remove");
  EXPECT_EQ(Rows("codec_ac"), (Names{"PCMA", "G729"}));
  EXPECT_EQ(Rows("codec_av"), (Names{"G723", "iLBC", "PCMU"}));
  ClickRow("codec_av", 2);
  Click("btn_cd_add");
  EXPECT_EQ(Rows("codec_ac"), (Names{"PCMA", "G729", "PCMU"}));
  EXPECT_EQ(Rows("codec_av"), (Names{"G723", "iLBC"}));
  // Nothing reached the settings or the stack yet.
  EXPECT_EQ(Settings().codec, kCodecs);
  EXPECT_EQ(Offered(3), (Names{"G729", "PCMA", "PCMU"}));
}

TEST_F(SoftwarePage, ApplyHandsTheNewOrderToTheStack) {
  OpenDialog();
  ASSERT_EQ(Offered(3), (Names{"G729", "PCMA", "PCMU"}));
  // Removing G729 leaves PCMA|PCMU; moving row 1 up gives PCMU|PCMA, which apply stores and hands
  // to the engine.
  ClickRow("codec_ac", 0);
  Click("btn_cd_remove");
  ClickRow("codec_ac", 1);
  Click("btn_cd_up");
  Click("sys_apply");
  EXPECT_EQ(Settings().codec, "PCMU|PCMA");
  EXPECT_EQ(Offered(2), (Names{"PCMU", "PCMA"}));
  // rfind with position 0 is a prefix test: no offered id may start with G729.
  for (const std::string& id : window_->engine()->OfferedCodecs()) EXPECT_NE(id.rfind("G729", 0), 0u) << id;
}

TEST_F(SoftwarePage, WithoutACodecNothingIsStored) {
  Settings().autostart = false;
  OpenDialog();
  // Row 0 is removed three times, which empties the used list.
  for (int i = 0; i < 3; ++i) {
    ClickRow("codec_ac", 0);
    Click("btn_cd_remove");
  }
  Click("sys_autostart");
  Click("sys_hidestart");
  Click("sys_apply");
  // An empty codec list is refused before anything is stored, the checked autostart box included.
  EXPECT_EQ(MessageTexts(), Names{"请至少启用一个编码方能正常通话。"});
  EXPECT_EQ(Settings().codec, kCodecs);
  EXPECT_FALSE(Settings().autostart);
  EXPECT_FALSE(autostart_.IsEnabled());
  // The software entry applies the page again, with the same answer.
  Click("cfg_basic_sys");
  EXPECT_EQ(MessageTexts(), Names{"请至少启用一个编码方能正常通话。"});
}

TEST_F(SoftwarePage, TheAutostartEntryIsWrittenAndRemoved) {
  Settings().autostart = false;
  Settings().hidestart = false;
  OpenDialog();
  // SetUp pointed XDG_CONFIG_HOME at config_, so the entry is written in the test's own folder.
  const std::string entry = config_.path() + "/autostart/tellaro.desktop";
  Click("sys_autostart");
  Click("sys_hidestart");
  Click("sys_apply");
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_TRUE(Settings().autostart);
  EXPECT_TRUE(Settings().hidestart);
  ASSERT_TRUE(std::filesystem::exists(entry));
  // The Exec line carries the program path that OpenSettingsDialog passes to the dialog.
  EXPECT_NE(ReadFile(entry).find("Exec=/opt/tellaro/bin/tellaro"), std::string::npos) << ReadFile(entry);

  Click("sys_autostart");
  Click("sys_apply");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(Settings().autostart);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(SoftwarePage, AnEntryThatCannotBeWrittenIsReportedAndTheFlagsKept) {
  // A configuration folder below a regular file cannot be created, whoever runs the test.
  const std::string blocker = config_.File("not-a-folder");
  std::ofstream(blocker) << "x";
  // This replaces the folder that SetUp chose, before the dialog opens.
  setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
  Settings().autostart = false;
  OpenDialog();
  Click("sys_autostart");
  Click("sys_apply");
  EXPECT_EQ(MessageTexts(), Names{"设置软件开机自动启动项失败！"});
  // The flag is still stored although its entry could not be written.
  EXPECT_TRUE(Settings().autostart);
}

}  // namespace
}  // namespace tellaro::dialogs
