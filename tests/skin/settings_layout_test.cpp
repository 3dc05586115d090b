// The settings dialog's layout and its English twin: the frame, the fonts,
// every control the dialog's code addresses, and the texts it reads.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layout_test.h"
#include "layout_tree.h"

namespace tellaro::testing {
namespace {

// Holds one skin file of the settings dialog and the font names its Font elements must carry;
// every TEST_P of the suite runs once per Twin.
struct Twin {
  const char* file;
  const char* face;       // fonts 0, 1 and 3
  const char* headline;   // fonts 2 and 4
};

// gtest finds this overload through the argument's namespace and uses it to print a Twin in
// failure messages, showing only the file name.
void PrintTo(const Twin& twin, std::ostream* out) { *out << twin.file; }

class SettingsLayoutTest : public SkinLayoutTest<Twin> {
 protected:
  // Whether `name` lies somewhere below `ancestor`.
  static bool Contains(const LayoutElement& ancestor, const std::string& name) {
    // The flag only ever turns true, so one match anywhere in the walk is enough, and later
    // elements cannot clear it.
    bool found = false;
    ancestor.Walk([&](const LayoutElement& e) { found = found || e.Attribute("name") == name; });
    return found;
  }
};

TEST_P(SettingsLayoutTest, FrameAndFonts) {
  EXPECT_EQ(root_->tag, "Window");
  EXPECT_EQ(root_->Attribute("sizebox"), "4,4,6,6");
  EXPECT_EQ(root_->Attribute("caption"), "0,0,0,30");
  EXPECT_EQ(root_->Attribute("roundcorner"), "6,6");
  EXPECT_EQ(root_->Attribute("mininfo"), "400,300");
  // Only direct children of the root tagged Font are collected, in document order, so the expected
  // list fixes both their count and their positions.
  std::vector<std::pair<std::string, std::string>> fonts;
  for (const auto& child : root_->children)
    if (child->tag == "Font") fonts.emplace_back(child->Attribute("name"), child->Attribute("size"));
  const std::string face = GetParam().face, headline = GetParam().headline;
  // Order matters: the face font sits at positions 0, 1 and 3 with sizes 13, 13 and 12, and the
  // headline font at positions 2 and 4 with sizes 15 and 24.
  EXPECT_EQ(fonts, (std::vector<std::pair<std::string, std::string>>{
                       {face, "13"}, {face, "13"}, {headline, "15"}, {face, "12"}, {headline, "24"}}));
  for (const char* name : {"sys_ico", "minbtn", "closebtn", "maxbtn", "restorebtn"}) EXPECT_NE(Find(name), nullptr) << name;
  // The maximise and restore buttons must both start hidden in the layout.
  EXPECT_EQ(Find("maxbtn")->Attribute("visible"), "false");
  EXPECT_EQ(Find("restorebtn")->Attribute("visible"), "false");
}

TEST_P(SettingsLayoutTest, EveryControlTheDialogAddressesOnItsPage) {
  const LayoutElement* tabs = Find("tab_cfg");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->tag, "TabLayout");
  // There are exactly five pages, so entry i of `pages` below lines up with child i of the tab
  // layout.
  ASSERT_EQ(tabs->children.size(), 5u);
  const std::vector<std::vector<std::pair<std::string, std::string>>> pages = {
      {{"acnt_list", "Combo"}, {"acnt_new", "Button"}, {"acnt_del", "Button"}, {"acnt_srv", "Edit"},
       {"acnt_port", "Edit"}, {"acnt_name", "Edit"}, {"acnt_pwd", "Edit"}, {"acnt_timeout", "Edit"},
       {"acnt_enabled", "Option"}, {"acnt_reg_stat", "Label"}, {"acnt_apply", "Button"}, {"acnt_outgoing", "Button"}},
      {{"mic_list", "Combo"}, {"mic_detect", "Progress"}, {"slider_mic", "Slider"}, {"spk_list", "Combo"},
       {"spk_detect", "Progress"}, {"slider_spk", "Slider"}, {"hw_test", "Button"}},
      {{"sip_port", "Edit"}, {"rtp_port", "Edit"}, {"rtp_red", "Option"}, {"stun_srv", "Edit"}, {"rcd_path", "Edit"},
       {"rcd_path_sel", "Button"}, {"rcd_path_bro", "Button"}, {"adv_apply", "Button"}},
      {{"sys_autostart", "Option"}, {"sys_hidestart", "Option"}, {"codec_ac", "List"}, {"btn_cd_up", "Button"},
       {"btn_cd_down", "Button"}, {"btn_cd_add", "Button"}, {"btn_cd_remove", "Button"}, {"codec_av", "List"},
       {"sys_apply", "Button"}},
      {{"tmp_value", "Edit"}, {"tmp_apply", "Button"}},
  };
  for (std::size_t page = 0; page < pages.size(); ++page) {
    // Besides its own controls, every page must hold a btn_help somewhere beneath it.
    EXPECT_TRUE(Contains(*tabs->children[page], "btn_help")) << "page " << page;
    for (const auto& [name, tag] : pages[page]) {
      // Contains ties the control to the right page, and Find then checks its tag. The ASSERT
      // stops the test at the first name that is not found.
      EXPECT_TRUE(Contains(*tabs->children[page], name)) << name << " on page " << page;
      const LayoutElement* control = Find(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_EQ(control->tag, tag) << name;
    }
  }
  // A few attributes are pinned as well: the password field masks its input, the recording path is
  // read-only, and both volume sliders run from 1 to 100, starting at 30.
  EXPECT_EQ(Find("acnt_pwd")->Attribute("password"), "true");
  EXPECT_EQ(Find("rcd_path")->Attribute("readonly"), "true");
  for (const char* slider : {"slider_mic", "slider_spk"}) {
    EXPECT_EQ(Find(slider)->Attribute("min"), "1");
    EXPECT_EQ(Find(slider)->Attribute("max"), "100");
    EXPECT_EQ(Find(slider)->Attribute("value"), "30");
  }
}

TEST_P(SettingsLayoutTest, PageListsShowOnlyTheReachablePages) {
  const LayoutElement* basic = Find("cfg_basic_list");
  const LayoutElement* advanced = Find("cfg_adv_list");
  ASSERT_NE(basic, nullptr);
  ASSERT_NE(advanced, nullptr);
  ASSERT_NE(Find("cfg_basic"), nullptr);
  ASSERT_NE(Find("cfg_adv"), nullptr);
  // The advanced list must start hidden; the basic list has no such check.
  EXPECT_EQ(advanced->Attribute("visible"), "false");
  std::vector<std::pair<std::string, std::string>> rows;
  // Rows of both lists are gathered into one sequence, basic first, so the expectation covers both
  // their order and their total count of five.
  for (const LayoutElement* list : {basic, advanced})
    for (const auto& row : list->children) rows.emplace_back(row->Attribute("name"), row->Attribute("visible"));
  // The account and template rows carry visible="false", while the other three carry an empty
  // visible value.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"cfg_basic_acnt", "false"},
                                                                     {"cfg_basic_sys", ""},
                                                                     {"cfg_basic_tmp", "false"},
                                                                     {"cfg_basic_hw", ""},
                                                                     {"cfg_basic_adv", ""}}));
}

TEST(SettingsLayoutTexts, TheLoadedLayoutSaysWhatTheCodeShows) {
  // Unlike the parameterised suite, this test loads both files at once. Only the _cs layout's
  // texts are pinned, while the English twin must define the same set of keys.
  const std::unique_ptr<LayoutElement> root = LoadLayout(SkinPath("dlg_cfg_cs.xml"));
  const std::unique_ptr<LayoutElement> twin = LoadLayout(SkinPath("dlg_cfg.xml"));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(twin, nullptr);
  std::map<std::string, std::string> texts, twin_texts;
  root->Walk([&](const LayoutElement& e) {
    // rfind from position 0 can only match at the start, so this is a prefix test; a repeated name
    // keeps the last text seen.
    if (e.Attribute("name").rfind("uistr_", 0) == 0) texts[e.Attribute("name")] = e.Attribute("text");
  });
  twin->Walk([&](const LayoutElement& e) {
    if (e.Attribute("name").rfind("uistr_", 0) == 0) twin_texts[e.Attribute("name")] = e.Attribute("text");
  });
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"uistr_acnt_del", "确定删除本账号？"},
                       {"uistr_acnt_add_limit", "账号数量已达授权限制，不能再添加！"},
                       {"uistr_acnt_def_err", "账号未启用不能设置为呼出账号.."},
                       {"uistr_hw_tstart", "硬件测试"},
                       {"uistr_hw_tstop", "测试停止"},
                       {"uistr_autostart_err", "设置软件开机自动启动项失败！"},
                       {"uistr_ask_service", "请联系客服开通相关功能。"},
                       {"uistr_no_codec", "请至少启用一个编码方能正常通话。"}}));
  std::set<std::string> keys, twin_keys;
  // Only names are compared with the twin, since its texts differ.
  for (const auto& [key, text] : texts) keys.insert(key);
  for (const auto& [key, text] : twin_texts) twin_keys.insert(key);
  EXPECT_EQ(twin_keys, keys);
}

INSTANTIATE_TEST_SUITE_P(Twins, SettingsLayoutTest,
                         ::testing::Values(Twin{"dlg_cfg_cs.xml", "宋体", "黑体"}, Twin{"dlg_cfg.xml", "Tahoma", "Arial"}));

}  // namespace
}  // namespace tellaro::testing
