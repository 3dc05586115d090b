/*
 * Checks the main-window skin in both language twins against a fixed expected shape: window
 * attributes, fonts, defaults, the body layout, every named control with its kind and start
 * visibility, and chosen attributes. It then matches the hidden `uistr_` labels in both files
 * against one table of keys and texts. Finally it compares the two files' full trees, with font
 * faces set aside.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "layout_test.h"
#include "layout_tree.h"

namespace tellaro::testing {
namespace {

struct Twin {
  const char* file;
  const char* face;  // of fonts 0, 1 and 3
};

// Makes gtest print a parameter by its file name rather than as raw bytes.
void PrintTo(const Twin& twin, std::ostream* out) { *out << twin.file; }

using MainLayoutTest = SkinLayoutTest<Twin>;

TEST_P(MainLayoutTest, WindowFrameAttributes) {
  EXPECT_EQ(root_->tag, "Window");
  EXPECT_EQ(root_->Attribute("size"), "280,430");
  EXPECT_EQ(root_->Attribute("sizebox"), "4,4,6,6");
  EXPECT_EQ(root_->Attribute("caption"), "0,0,0,30");
  EXPECT_EQ(root_->Attribute("roundcorner"), "6,6");
  EXPECT_EQ(root_->Attribute("mininfo"), "280,430");
}

// Only direct children of the root count. Fonts 2 and 4 are Arial in both files, and the other
// three use the twin's own face.
TEST_P(MainLayoutTest, FiveFontsInOrder) {
  std::vector<const LayoutElement*> fonts;
  for (const auto& child : root_->children)
    if (child->tag == "Font") fonts.push_back(child.get());
  ASSERT_EQ(fonts.size(), 5u);
  const std::string face = GetParam().face;
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {face, "13", "false"}, {face, "13", "true"}, {"Arial", "15", "true"}, {face, "12", "false"},
      {"Arial", "24", "true"}};
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_EQ(fonts[i]->Attribute("name"), std::get<0>(expected[i])) << "font " << i;
    EXPECT_EQ(fonts[i]->Attribute("size"), std::get<1>(expected[i])) << "font " << i;
    EXPECT_EQ(fonts[i]->Attribute("bold"), std::get<2>(expected[i])) << "font " << i;
  }
}

// Exactly three defaults are expected. Looking up "Button" with `[]` inserts an empty value if it
// is missing, so the substring checks then fail instead of crashing.
TEST_P(MainLayoutTest, DefaultButtonUsesTheBitmaps) {
  std::map<std::string, std::string> defaults;
  for (const auto& child : root_->children)
    if (child->tag == "Default") defaults[child->Attribute("name")] = child->Attribute("value");
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_TRUE(defaults.contains("VScrollBar"));
  EXPECT_TRUE(defaults.contains("HScrollBar"));
  for (const char* image : {"button_normal.bmp", "button_hot.bmp", "button_down.bmp"})
    EXPECT_NE(defaults["Button"].find(std::string("file='") + image + "' corner='3,3,3,3'"), std::string::npos)
        << image;
}

// `body` ends as the last VerticalLayout directly under the root. It has four children: title bar,
// login panel, main panel, and a hidden holder of text labels.
TEST_P(MainLayoutTest, RootLayoutTitleBarContentAndTexts) {
  const LayoutElement* body = nullptr;
  for (const auto& child : root_->children)
    if (child->tag == "VerticalLayout") body = child.get();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Attribute("bkimage"), "file='main.bmp' corner='13,85,12,34' mask='#FFFF00FF'");
  EXPECT_EQ(body->Attribute("inset"), "0,1,0,1");
  EXPECT_EQ(body->Attribute("childpadding"), "1");
  ASSERT_EQ(body->children.size(), 4u);

  const LayoutElement& title = *body->children[0];
  EXPECT_EQ(title.Attribute("height"), "30");
  EXPECT_NE(title.Attribute("bkimage").find("file='shader.png'"), std::string::npos);
  std::vector<std::string> buttons;
  for (const auto& child : title.children)
    if (child->tag == "Button") buttons.push_back(child->Attribute("name"));
  EXPECT_EQ(buttons, (std::vector<std::string>{"sys_ico", "minbtn", "maxbtn", "restorebtn", "closebtn"}));

  EXPECT_EQ(body->children[1]->Attribute("name"), "login_panel");
  EXPECT_EQ(body->children[2]->Attribute("name"), "main_panel");

  const LayoutElement& texts = *body->children[3];
  EXPECT_EQ(texts.Attribute("height"), "10");
  EXPECT_EQ(texts.Attribute("visible"), "false");
  // 49 matches the entries in `kTexts`, which `EveryKeyInBothLanguagesInOrder` checks text by
  // text.
  EXPECT_EQ(texts.children.size(), 49u);
  for (const auto& label : texts.children) {
    EXPECT_EQ(label->tag, "Label");
    EXPECT_TRUE(label->Attribute("name").starts_with("uistr_")) << label->Attribute("name");
  }
}

// Expected name, tag and start visibility of one control.
struct Control {
  const char* name;
  const char* tag;
  bool visible;
};

// Every named control of the main window's content, with its kind and
// whether it shows at start.
const Control kControls[] = {
    {"sys_ico", "Button", false},        {"minbtn", "Button", true},
    {"maxbtn", "Button", false},         {"restorebtn", "Button", false},
    {"closebtn", "Button", true},        {"login_panel", "VerticalLayout", true},
    {"srv_list", "Combo", false},        {"login_uname", "Edit", true},
    {"login_upwd", "Edit", true},        {"login_rmbpwd", "Option", true},
    {"login_clear", "Button", true},     {"login_status", "Label", true},
    {"login_submit", "Button", true},    {"reg_acnt", "Button", true},
    {"main_panel", "VerticalLayout", false}, {"btn_help", "Button", false},
    {"stat_callin", "Label", true},      {"edit_dialnum", "Label", false},
    {"last_callhis_list", "Combo", true}, {"stat_callout", "Label", true},
    {"stat_ext", "Label", true},         {"acnt_balance", "Label", true},
    {"line_1", "Option", false},         {"btn_charge", "Button", true},
    {"mic_detect", "Progress", true},    {"slider_mic", "Slider", true},
    {"spk_detect", "Progress", true},    {"slider_spk", "Slider", true},
    {"btn_dial", "Button", true},        {"btn_his", "Button", true},
    {"btn_addr", "Button", true},        {"btn_www", "Button", true},
    {"btn_hang", "Button", true},        {"btn_num_1", "Button", true},
    {"btn_num_2", "Button", true},       {"btn_num_3", "Button", true},
    {"btn_num_4", "Button", true},       {"btn_num_5", "Button", true},
    {"btn_num_6", "Button", true},       {"btn_num_7", "Button", true},
    {"btn_num_8", "Button", true},       {"btn_num_9", "Button", true},
    {"btn_num_*", "Button", true},       {"btn_num_0", "Button", true},
    {"btn_num_#", "Button", true},       {"call_rcd", "Button", true},
    {"rcd_stat", "Label", false},        {"link_url", "Button", true},
};

// `Walk` visits depth-first in document order, so the gathered names must equal `kControls` in
// order. The names of fonts, images, defaults and `uistr_` labels are left out. Only an explicit
// "false" hides a control, and a missing attribute counts as visible.
TEST_P(MainLayoutTest, NamedControlsWithKindsAndVisibility) {
  std::vector<std::string> names;
  root_->Walk([&](const LayoutElement& e) {
    const std::string name = e.Attribute("name");
    if (!name.empty() && e.tag != "Font" && e.tag != "Image" && e.tag != "Default" && !name.starts_with("uistr_"))
      names.push_back(name);
  });
  std::vector<std::string> expected;
  for (const Control& c : kControls) expected.emplace_back(c.name);
  EXPECT_EQ(names, expected);
  for (const Control& c : kControls) {
    const LayoutElement* e = Find(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->tag, c.tag) << c.name;
    EXPECT_EQ(e->Attribute("visible") != "false", c.visible) << c.name;
  }
}

// Each `Find` result is used directly, relying on the control list checked in the test above.
TEST_P(MainLayoutTest, ControlDetails) {
  EXPECT_EQ(Find("login_upwd")->Attribute("password"), "true");
  EXPECT_EQ(Find("line_1")->Attribute("group"), "true");
  EXPECT_EQ(Find("srv_list")->children.size(), 2u);
  EXPECT_EQ(Find("srv_list")->Attribute("dropboxsize"), "0,150");
  EXPECT_EQ(Find("last_callhis_list")->Attribute("dropboxsize"), "0,150");
  EXPECT_EQ(Find("last_callhis_list")->Attribute("itemshowhtml"), "true");
  EXPECT_EQ(Find("edit_dialnum")->Attribute("font"), "4");
  EXPECT_EQ(Find("edit_dialnum")->Attribute("textcolor"), "#FF3196D1");
  EXPECT_EQ(Find("edit_dialnum")->Attribute("height"), "20");
  EXPECT_EQ(Find("stat_callout")->Attribute("width"), "140");
  EXPECT_EQ(Find("acnt_balance")->Attribute("width"), "80");
  EXPECT_EQ(Find("link_url")->Attribute("width"), "120");
  for (const char* slider : {"slider_mic", "slider_spk"}) {
    EXPECT_EQ(Find(slider)->Attribute("min"), "1");
    EXPECT_EQ(Find(slider)->Attribute("max"), "100");
    EXPECT_EQ(Find(slider)->Attribute("value"), "30");
  }
  for (const char* meter : {"mic_detect", "spk_detect"}) {
    EXPECT_EQ(Find(meter)->Attribute("min"), "0");
    EXPECT_EQ(Find(meter)->Attribute("max"), "100");
  }
  for (const char* button : {"btn_dial", "btn_hang"}) {
    EXPECT_EQ(Find(button)->Attribute("width"), "50");
    EXPECT_EQ(Find(button)->Attribute("height"), "50");
  }
  EXPECT_EQ(Find("btn_dial")->Attribute("normalimage"), "file='dial.png'");
  EXPECT_EQ(Find("btn_hang")->Attribute("normalimage"), "file='hang.png'");
  EXPECT_EQ(Find("call_rcd")->Attribute("normalimage"), "file='rcd_stop.png'");
  EXPECT_EQ(Find("call_rcd")->Attribute("hotimage"), "file='rcd_start.png'");
  EXPECT_EQ(Find("login_submit")->Attribute("width"), "80");
  EXPECT_EQ(Find("reg_acnt")->Attribute("width"), "120");
  // `Attribute` returns an empty string when the attribute is absent, so an absent image and an
  // empty image both pass.
  for (const char* link : {"login_clear", "btn_charge", "link_url"}) EXPECT_EQ(Find(link)->Attribute("normalimage"), "");
  // Each dial-pad key shows the character its name ends in.
  for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"}) {
    // Each dial key's `text` must equal the character after "btn_num_", in font 2.
    const LayoutElement* button = Find(std::string("btn_num_") + key);
    EXPECT_EQ(button->Attribute("text"), key);
    EXPECT_EQ(button->Attribute("font"), "2");
  }
}

// One run of every `MainLayoutTest` per language file, with that file's face for fonts 0, 1 and 3.
INSTANTIATE_TEST_SUITE_P(Layouts, MainLayoutTest,
                         ::testing::Values(Twin{"duilib_cs.xml", "宋体"}, Twin{"duilib.xml", "Tahoma"}));

// key, Chinese text, English text
const std::tuple<const char*, const char*, const char*> kTexts[] = {
    {"uistr_call_est", "呼叫建立：%s", "Call Established: %s"},
    {"uistr_call_process", "呼叫处理中..", "Call Progress.."},
    {"uistr_call_missing", "%s 未接", "%s Missed"},
    {"uistr_call_callin", "%s 来电", "%s InComing"},
    {"uistr_call_str_ci", "来电", "InComing"},
    {"uistr_call_str_ms", "未接", "Missed"},
    {"uistr_call_extna", "", ""},
    {"uistr_acnt_online", "在线", "Online"},
    {"uistr_acnt_404", "账号错误", "Account Error"},
    {"uistr_acnt_401", "密码错误", "Password Error"},
    {"uistr_acnt_timeout", "超时等待重试..", "Timeout retry.."},
    {"uistr_acnt_retry_code", "错误:%d ,等待重试..", "Error:%d , Waiting for retry.."},
    {"uistr_acnt_registering", "登录中..", "Registering.."},
    {"uistr_acnt_disabled", "账号禁用", "Account Disabled"},
    {"uistr_call_connected", "呼叫建立：00:00:00", "Call Established: 00:00:00"},
    {"uistr_call_tring", "呼叫请求中", "Call Request"},
    {"uistr_call_incoming", "来电请求", "Incoming Call"},
    {"uistr_call_tone", "呼叫建立：提示音", "Call Established: Tone"},
    {"uistr_call_ring", "呼叫振铃..", "Ring..."},
    {"uistr_call_connecting", "呼叫连接中..", "Connecting.."},
    {"uistr_dbrun", "端口被占用，可能已经运行了一个进程实例？\n运行多个实例可能造成不可预料结果，是否继续运行？",
     "Port Inuse, already have an instance runing? \nContinue start another instance may cause some unexpected "
     "problems, Continue?"},
    {"uistr_notify_init", "鼠标移动到托盘区域图标上获取更多信息，点击显示或隐藏主界面。",
     "Account stats update here...\nMouse hover on ico to get more, click to show or hide."},
    {"uistr_menu_cfg", "配置(&C)", "&Config"},
    {"uistr_menu_charge", "充值", "Top Up"},
    {"uistr_menu_about", "关于(&A)", "&About"},
    {"uistr_menu_quit", "退出(&Q)", "&Quit"},
    {"uistr_about_msg", "基于 SIP 的桌面网络电话。", "A desktop SIP Internet phone."},
    {"uistr_help_msg", "帮助信息……", "Help..."},
    {"uistr_quit_alert", "确认退出？", "Exit, Are you sure?"},
    {"uistr_mb_yes", "是(&Y)", "&Yes"},
    {"uistr_mb_no", "否(&N)", "&No"},
    {"uistr_mb_ok", "确定", "OK"},
    {"uistr_login_too_long", "账号和密码最多 31 个字符", "Login name and password have at most 31 characters"},
    {"uistr_call_no_media", "对方 30 秒无声音，通话已结束", "Call ended: no sound from the far end for 30 s"},
    {"uistr_btn_history", "呼叫历史", "Call History"},
    {"uistr_ext_list_outgoing", "请选择呼出时默认账号", "Please select outgoing account"},
    {"uistr_rcd_file_err", "创建录音文件失败，请检查路径参数..", "Record file create failed, Please check config path.."},
    {"uistr_stun_err", "STUN初始化失败，可能该服务器不可用，请检查配置..", "STUN init error, please check stun config.."},
    {"uistr_hwerr", "第一次启动或配置的声卡硬件不存在，现在启用默认硬件，请及时进配置界面进行声卡重新配置..",
     "First run or audio hardware missing, using default device, please config it.."},
    {"uistr_snd_away", "声音设备不可用，正在重试..", "Sound device unavailable, retrying.."},
    // Writes the database refuses.
    {"uistr_cfg_not_saved", "设置无法保存。仍然退出？", "The settings could not be saved. Quit anyway?"},
    {"uistr_his_not_saved", "本次通话未能保存到通话记录：", "This call could not be saved in the call history:"},
    {"uistr_acnt_not_saved", "账号未能保存，下次启动时需重新输入：",
     "The account could not be saved for the next start:"},
    // The desktop's notifications of calls.
    {"uistr_notify_answer", "接听", "Answer"},
    {"uistr_notify_decline", "拒接", "Decline"},
    {"uistr_notify_missed", "未接来电", "Missed Call"},
    // Texts the engine writes.
    {"uistr_balance", "余额：%s", "Balance: %s"},
    {"uistr_login_wrong", "账号或密码错误..", "Wrong login name or password.."},
    {"uistr_login_failed", "登录失败..", "Login failed.."},
};

// Collects every element named with the `uistr_` prefix, anywhere in the tree and in document
// order. A file that fails to parse yields an empty list, so the size checks fail.
std::vector<std::pair<std::string, std::string>> TextLabels(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> labels;
  const std::unique_ptr<LayoutElement> root = LoadLayout(SkinPath(file));
  if (!root) return labels;
  root->Walk([&](const LayoutElement& e) {
    if (e.Attribute("name").starts_with("uistr_")) labels.emplace_back(e.Attribute("name"), e.Attribute("text"));
  });
  return labels;
}

// The sizes are asserted first, so the index loop stays in range. Keys and texts must match
// position by position in both files.
TEST(MainLayoutTexts, EveryKeyInBothLanguagesInOrder) {
  const auto chinese = TextLabels("duilib_cs.xml");
  const auto english = TextLabels("duilib.xml");
  ASSERT_EQ(chinese.size(), std::size(kTexts));
  ASSERT_EQ(english.size(), std::size(kTexts));
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    const auto& [key, zh, en] = kTexts[i];
    EXPECT_EQ(chinese[i].first, key);
    EXPECT_EQ(chinese[i].second, zh) << key;
    EXPECT_EQ(english[i].first, key);
    EXPECT_EQ(english[i].second, en) << key;
  }
}

// Reduces each file to a "tag:name" sequence in walk order.
TEST(MainLayoutTexts, TwinHasTheSameControlsInTheSameOrder) {
  const auto shape = [](const std::string& file) {
    std::vector<std::string> tags;
    LoadLayout(SkinPath(file))->Walk([&](const LayoutElement& e) { tags.push_back(e.tag + ":" + e.Attribute("name")); });
    return tags;
  };
  std::vector<std::string> chinese = shape("duilib_cs.xml");
  std::vector<std::string> english = shape("duilib.xml");
  // Font faces differ by language; everything else is the same tree.
  for (auto* tags : {&chinese, &english})
    for (std::string& tag : *tags)
      if (tag.starts_with("Font:")) tag = "Font:";
  // All fonts become "Font:" because their name attribute is the face, which differs by language.
  // Every other element must agree in tag, name and order.
  EXPECT_EQ(chinese, english);
}

}  // namespace
}  // namespace tellaro::testing
