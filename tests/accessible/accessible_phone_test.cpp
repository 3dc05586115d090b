// The real phone on an X server, a session bus and an accessibility bus of
// the test's own, seen and operated only through AT-SPI as a screen reader
// does: the login panel's controls with their roles and names, the login
// typed and pressed through the accessible objects, a call made from the
// keypad's buttons, the quit question and the history dialog answered
// through their buttons.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/accessible/accessible_phone.h"
#include "tests/accessible/atspi_tree.h"
#include "tests/service/child_process.h"

namespace tellaro::accessible::testing {
namespace {

using namespace std::chrono_literals;
using service::testing::process_running;
using service::testing::wait_process;

TEST_F(AccessiblePhone, AScreenReaderListsTheLoginFormLogsInThroughItAndReadsTheBalance) {
  StartPhone();
  // The form: every field, box and button with its role and a name a person would read.
  struct Expected {
    const char* role;
    const char* name;
  };
  const std::vector<Expected> form = {
      {"text", "账号"},     {"password text", "密码"}, {"check box", "记住密码"},
      {"link", "删除信息"}, {"push button", "登录"},   {"push button", "新用户注册"},
  };
  std::unique_ptr<AccessibleTree> tree;
  const bool listed = WaitFor([&] {
    tree = std::make_unique<AccessibleTree>("tellaro");
    for (const Expected& e : form)
      if (!tree->Find(e.role, e.name)) return false;
    return true;
  });
  ASSERT_TRUE(listed) << tree->Describe() << Diagnostics();
  EXPECT_TRUE(tree->Find("frame", "Tellaro")) << tree->Describe();

  AtspiAccessible* account = tree->Find("text", "账号");
  AtspiAccessible* password = tree->Find("password text", "密码");
  AtspiEditableText* account_edit = atspi_accessible_get_editable_text_iface(account);
  AtspiEditableText* password_edit = atspi_accessible_get_editable_text_iface(password);
  ASSERT_TRUE(account_edit && password_edit);
  EXPECT_TRUE(atspi_editable_text_set_text_contents(account_edit, kUser, nullptr));
  EXPECT_TRUE(atspi_editable_text_set_text_contents(password_edit, kPassword, nullptr));
  g_object_unref(account_edit);
  g_object_unref(password_edit);
  EXPECT_EQ(TextOf(account), kUser);
  EXPECT_EQ(TextOf(password), "") << "a password field shows assistive technology no text";

  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log() << Diagnostics();

  // The main panel takes the form's place: the login button is no longer
  // shown and the balance the service reports is read out.
  const bool main_panel = WaitFor([&] {
    tree = std::make_unique<AccessibleTree>("tellaro");
    return !tree->Find("push button", "登录") && tree->Find("label", "余额：12.50");
  });
  EXPECT_TRUE(main_panel) << tree->Describe() << Diagnostics();
  // Controls that show no text of their own are named by the layout.
  const std::vector<Expected> unlabelled = {
      {"combo box", "最近呼叫"},     {"slider", "麦克风音量"},      {"slider", "扬声器音量"},
      {"progress bar", "麦克风电平"}, {"progress bar", "扬声器电平"},
  };
  for (const Expected& e : unlabelled) EXPECT_TRUE(tree->Find(e.role, e.name)) << e.role << " " << e.name;
}

TEST_F(AccessiblePhone, TheKeypadCallsTheEchoNumberSendsADigitHangsUpAndTheRecentCallsShowIt) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());

  // A keypad button in a call sends its digit to the far end.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "5"));
  EXPECT_TRUE(service_.wait_for_log("DTMF digit 5 received")) << service_.log();

  ASSERT_NO_FATAL_FAILURE(HangUp());
  EXPECT_TRUE(WaitShown("list item", [](const std::string& name) { return name.find("600") != std::string::npos; }))
      << "the recent calls hold the call:\n"
      << tree_->Describe();
}

TEST_F(AccessiblePhone, TheQuitQuestionAnsweredNoKeepsThePhoneRunningAndYesEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(Press("push button", "关闭"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "否(N)"));
  ASSERT_TRUE(WaitFor([&] {
    tree_ = std::make_unique<AccessibleTree>("tellaro");
    return !tree_->Find("push button", "是(Y)");
  })) << "the question stays:\n"
      << tree_->Describe();
  EXPECT_TRUE(process_running(phone_));
  EXPECT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe();

  ASSERT_NO_FATAL_FAILURE(Press("push button", "关闭"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  EXPECT_EQ(wait_process(phone_, 60s), 0) << Diagnostics();
  phone_ = -1;
}

TEST_F(AccessiblePhone, TheHistoryDialogDeletesAnEntryAndClearsTheRestAfterEachQuestionIsAnsweredYes) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  for (int call = 0; call < 2; ++call) {
    ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());
    ASSERT_NO_FATAL_FAILURE(HangUp());
  }

  ASSERT_NO_FATAL_FAILURE(Press("push button", "呼叫历史"));
  ASSERT_TRUE(WaitShown("label", "总计：2")) << tree_->Describe() << Diagnostics();
  EXPECT_TRUE(tree_->Find("list", "呼叫历史")) << tree_->Describe();
  // The first row is open with its buttons.
  ASSERT_NO_FATAL_FAILURE(Press("push button", "删除"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  ASSERT_TRUE(WaitShown("label", "总计：1")) << tree_->Describe() << Diagnostics();

  ASSERT_NO_FATAL_FAILURE(Press("push button", "清除"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  EXPECT_TRUE(WaitShown("label", "总计：0")) << tree_->Describe() << Diagnostics();
}

}  // namespace
}  // namespace tellaro::accessible::testing
