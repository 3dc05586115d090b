// The address book worked through a screen reader: contacts added through
// the entry card, found by the search, edited, deleted after the question,
// and called from their row.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/accessible/accessible_phone.h"

namespace tellaro::accessible::testing {
namespace {

class AccessiblePhoneAddressBook : public AccessiblePhone {
 protected:
  void FillCard(const std::string& name, const std::string& number) {
    ASSERT_NO_FATAL_FAILURE(TypeInto("text", "姓名", name));
    ASSERT_NO_FATAL_FAILURE(TypeInto("text", "号码", number));
    ASSERT_NO_FATAL_FAILURE(Press("push button", "应用"));
  }

  void Search(const std::string& key) {
    ASSERT_NO_FATAL_FAILURE(TypeInto("text", "搜索联系人", key));
    ASSERT_NO_FATAL_FAILURE(Press("push button", "搜索"));
  }

  // Waits until the list shows exactly the contacts named in `names`, of all `everyone`.
  bool ListShows(const std::vector<std::string>& names, const std::vector<std::string>& everyone) {
    return WaitFor([&] {
      tree_ = std::make_unique<AccessibleTree>("tellaro");
      for (const std::string& name : everyone) {
        const bool wanted = std::find(names.begin(), names.end(), name) != names.end();
        if ((tree_->Find("label", name) != nullptr) != wanted) return false;
      }
      return true;
    });
  }
};

TEST_F(AccessiblePhoneAddressBook, AddsSearchesDeletesAndEditsContactsAndCallsOneFromItsRow) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(Press("push button", "地址本"));
  const std::vector<std::string> everyone = {"Alice", "Alicia", "Bob"};

  ASSERT_NO_FATAL_FAILURE(Press("push button", "新建联系人"));
  ASSERT_NO_FATAL_FAILURE(FillCard("Alice", "601"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "新建联系人"));
  ASSERT_NO_FATAL_FAILURE(FillCard("Bob", "602"));
  ASSERT_TRUE(ListShows({"Alice", "Bob"}, everyone)) << tree_->Describe() << Diagnostics();
  EXPECT_TRUE(tree_->Find("label", "601") && tree_->Find("label", "602")) << tree_->Describe();

  // The search keeps the rows whose name or number holds the key.
  ASSERT_NO_FATAL_FAILURE(Search("Bo"));
  ASSERT_TRUE(ListShows({"Bob"}, everyone)) << tree_->Describe();
  ASSERT_NO_FATAL_FAILURE(Search("60"));
  ASSERT_TRUE(ListShows({"Alice", "Bob"}, everyone)) << tree_->Describe();

  // Bob's row is the only one the search leaves: its delete link asks first.
  ASSERT_NO_FATAL_FAILURE(Search("602"));
  ASSERT_TRUE(ListShows({"Bob"}, everyone)) << tree_->Describe();
  ASSERT_NO_FATAL_FAILURE(Press("link", "删除"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "是(Y)"));
  ASSERT_TRUE(ListShows({}, everyone)) << tree_->Describe();
  ASSERT_NO_FATAL_FAILURE(Search(""));
  ASSERT_TRUE(ListShows({"Alice"}, everyone)) << "the deleted contact is gone from the book:\n" << tree_->Describe();

  // The edit link opens the card filled with the row's contact.
  ASSERT_NO_FATAL_FAILURE(Press("link", "修改"));
  AtspiAccessible* name = WaitShown("text", "姓名");
  ASSERT_TRUE(name) << tree_->Describe();
  EXPECT_EQ(TextOf(name), "Alice");
  EXPECT_EQ(TextOf(tree_->Find("text", "号码")), "601");
  ASSERT_NO_FATAL_FAILURE(FillCard("Alicia", "600"));
  ASSERT_TRUE(ListShows({"Alicia"}, everyone)) << tree_->Describe();
  EXPECT_TRUE(WaitShown("label", "600")) << tree_->Describe();

  // The call link dials the contact's number from the main window.
  ASSERT_NO_FATAL_FAILURE(Press("link", "呼叫"));
  ASSERT_TRUE(WaitForLog("call from 2001 to 600 (echo): 200", ++calls_)) << service_.log() << Diagnostics();
  ASSERT_NO_FATAL_FAILURE(HangUp());
}

}  // namespace
}  // namespace tellaro::accessible::testing
