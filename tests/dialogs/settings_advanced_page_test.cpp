// The advanced page: ports, STUN server and the recording folder.
#include <gtest/gtest.h>

#include <string>

#include "settings_fixture.h"
#include "ui/dialogs/settings/port_text.h"
#include "ui/kit/option.h"

namespace tellaro::dialogs {
namespace {

using testing::SettingsFixture;

// Worked cases: "70000" keeps 70000 − 65536 = 4464, "65537" keeps 1 and "-1" keeps 65535. "65536"
// keeps 0 and so falls back to the given default. Leading spaces, a plus sign and trailing letters
// are ignored.
TEST(PortFromText, KeepsTheLow16BitsAndFallsBackOnZero) {
  const std::pair<std::string, int> cases[] = {
      {"5062", 5062},  {"", 8060},      {"0", 8060},     {"abc", 8060},  {"  +5063x", 5063},
      {"70000", 4464}, {"65536", 8060}, {"65537", 1},    {"-1", 65535},  {"\t42", 42},
      {"4294967297", 1}, {"1000000000000000000000", 8060},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(PortFromText(text, 8060), port) << text;
}

class AdvancedPage : public SettingsFixture {
 protected:
  void ShowPage() {
    OpenDialog();
    // The hardware header opens the audio page; the advanced row then switches to the advanced
    // page.
    Click("cfg_adv");
    Click("cfg_basic_adv");
  }
};

TEST_F(AdvancedPage, PortsFollowTheLow16BitRuleWithTheirOwnDefaults) {
  ShowPage();
  const struct {
    std::string sip, rtp;
    int want_sip, want_rtp;
  } cases[] = {{"", "", 8060, 20000}, {"0", "0", 8060, 20000}, {"70000", "70000", 4464, 4464}, {"5070", "40000", 5070, 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sip + " / " + c.rtp);
    SetTextOf("sip_port", c.sip);
    SetTextOf("rtp_port", c.rtp);
    Click("adv_apply");
    EXPECT_EQ(Settings().local_sip_port, c.want_sip);
    EXPECT_EQ(Settings().local_rtp_port_start, c.want_rtp);
  }
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(AdvancedPage, HiddenRowsAreFilledAndApplied) {
  Settings().stun_srv = "stun.example.org";
  Settings().rtp_red = true;
  ShowPage();
  EXPECT_EQ(TextOf("stun_srv"), "stun.example.org");
  EXPECT_TRUE(Find<kit::COptionUI>("rtp_red")->IsSelected());
  SetTextOf("stun_srv", "");
  Find<kit::COptionUI>("rtp_red")->Selected(false);
  Click("adv_apply");
  EXPECT_EQ(Settings().stun_srv, "");
  EXPECT_FALSE(Settings().rtp_red);
}

TEST_F(AdvancedPage, AChosenFolderIsOpenedOnlyAfterApply) {
  ShowPage();
  const std::string before = Settings().rcd_path;
  const std::string chosen = home_.File("calls");
  desktop_.folder_chooser.QueueAnswer(chosen);
  Click("rcd_path_sel");
  EXPECT_EQ(TextOf("rcd_path"), chosen);
  // Choosing a folder changes only the field. The stored path, and so the folder that browsing
  // opens, changes only on Apply.
  EXPECT_EQ(Settings().rcd_path, before);
  Click("rcd_path_bro");
  Click("adv_apply");
  Click("rcd_path_bro");
  EXPECT_EQ(desktop_.uri_opener.opened(), (std::vector<std::string>{"file://" + before, "file://" + chosen}));

  // Cancelled, or too long to store whole: the field stays as it is.
  Click("rcd_path_sel");
  desktop_.folder_chooser.QueueAnswer("/" + std::string(300, 'x'));
  Click("rcd_path_sel");
  EXPECT_EQ(TextOf("rcd_path"), chosen);
}

}  // namespace
}  // namespace tellaro::dialogs
