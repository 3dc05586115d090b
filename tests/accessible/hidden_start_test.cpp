// A phone set to start hidden, as a screen reader finds it: with a tray host
// on the desktop no window is shown until the tray icon is clicked; with none
// the window shows anyway, since nothing could bring a hidden one back.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/config_db.h"
#include "app/startup.h"
#include "support/desktop_services.h"
#include "tests/accessible/accessible_phone.h"

namespace tellaro::accessible::testing {
namespace {

class AccessiblePhoneHiddenStart : public AccessiblePhone {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AccessiblePhone::SetUp());
    if (IsSkipped()) return;
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(data_folder_)));
    ASSERT_TRUE(db.Exec("update system set hidestart=1", {}));
  }

  // Waits until the phone is listed on the accessibility bus at all.
  bool Listed() {
    return WaitFor([&] {
      tree_ = std::make_unique<AccessibleTree>("tellaro");
      return !tree_->nodes().empty();
    });
  }
};

TEST_F(AccessiblePhoneHiddenStart, WithATrayHostTheWindowWaitsForTheTrayIconsClick) {
  tellaro::testing::DesktopServices desktop(bus_->address());
  ASSERT_TRUE(desktop.Running());
  StartPhone();
  ASSERT_TRUE(WaitFor([&] { return !desktop.Item().empty(); })) << "no tray icon:\n" << Diagnostics();
  ASSERT_TRUE(Listed()) << Diagnostics();
  tree_ = std::make_unique<AccessibleTree>("tellaro");
  EXPECT_FALSE(tree_->Find("frame", "Tellaro")) << "the window shows:\n" << tree_->Describe();
  EXPECT_FALSE(tree_->Find("push button", "登录")) << tree_->Describe();

  GVariant* clicked = desktop.CallItem("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                       g_variant_new("(ii)", 0, 0));
  ASSERT_TRUE(clicked) << Diagnostics();
  g_variant_unref(clicked);
  EXPECT_TRUE(WaitShown("frame", "Tellaro")) << tree_->Describe() << Diagnostics();
  ASSERT_NO_FATAL_FAILURE(TypeInto("text", "账号", kUser));
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", kPassword));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  EXPECT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe() << Diagnostics();
}

TEST_F(AccessiblePhoneHiddenStart, WithoutATrayHostTheWindowShowsAnyway) {
  StartPhone();
  EXPECT_TRUE(WaitShown("frame", "Tellaro")) << tree_->Describe() << Diagnostics();
  ASSERT_NO_FATAL_FAILURE(TypeInto("text", "账号", kUser));
  ASSERT_NO_FATAL_FAILURE(TypeInto("password text", "密码", kPassword));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "登录"));
  EXPECT_TRUE(WaitShown("label", "余额：12.50")) << tree_->Describe() << Diagnostics();
}

}  // namespace
}  // namespace tellaro::accessible::testing
