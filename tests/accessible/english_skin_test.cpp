// The phone started with --language en, read by a screen reader: the login
// form's controls carry the English skin's names, and the login through them
// reaches the English main panel.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/accessible/accessible_phone.h"

namespace tellaro::accessible::testing {
namespace {

TEST_F(AccessiblePhone, TheEnglishSkinNamesTheLoginFormInEnglishAndLogsInThroughIt) {
  StartPhone({"--language", "en"});
  struct Expected {
    const char* role;
    const char* name;
  };
  const std::vector<Expected> form = {
      {"text", "Account"}, {"password text", "Password"}, {"check box", "Remember"},
      {"link", "Clear"},   {"push button", "Login"},      {"push button", "Register"},
  };
  const bool listed = WaitFor([&] {
    tree_ = std::make_unique<AccessibleTree>("tellaro");
    for (const Expected& e : form)
      if (!tree_->Find(e.role, e.name)) return false;
    return true;
  });
  ASSERT_TRUE(listed) << tree_->Describe() << Diagnostics();
  EXPECT_FALSE(tree_->Find("push button", "登录")) << tree_->Describe();

  ASSERT_NO_FATAL_FAILURE(TypeInto("text", "Account", kUser));
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "Password", kPassword));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "Login"));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log() << Diagnostics();
  EXPECT_TRUE(WaitShown("label", "Balance: 12.50")) << tree_->Describe() << Diagnostics();
  EXPECT_TRUE(tree_->Find("combo box", "Recent calls")) << tree_->Describe();
  EXPECT_TRUE(tree_->Find("push button", "Call History")) << tree_->Describe();
}

}  // namespace
}  // namespace tellaro::accessible::testing
