/*
 * Checks FindChildControl on a small control tree. The search goes depth first and returns the
 * first match in child order. It skips the name of the container it starts from, and gives null
 * when nothing matches or the root is null. A plain control is compared by its own name.
 */
#include "ui/dialogs/find_child_control.h"

#include <gtest/gtest.h>

#include "ui/kit/button.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/list_element.h"
#include "ui/kit/vertical_layout.h"

namespace tellaro::dialogs {
namespace {

using namespace tellaro::kit;

CLabelUI* Named(const char* name) {
  auto* label = new CLabelUI;
  label->SetName(name);
  return label;
}

TEST(FindChildControlTest, SearchesDepthFirstAndNeverComparesAContainersOwnName) {
  CListContainerElementUI row;
  row.SetName("x");
  auto* box = new CHorizontalLayoutUI;
  box->SetName("box");
  row.Add(box);
  auto* column = new CVerticalLayoutUI;
  box->Add(column);
  // "deep" sits one level lower than "later" but comes first in child order, so a depth-first
  // search reaches it first.
  CLabelUI* deep = Named("x");
  column->Add(deep);
  CLabelUI* later = Named("x");
  box->Add(later);
  box->Add(Named("y"));

  EXPECT_EQ(FindChildControl(&row, "x"), deep);
  EXPECT_EQ(FindChildControl(&row, "box"), box);
  EXPECT_EQ(FindChildControl(box, "box"), nullptr);
  EXPECT_EQ(FindChildControl(&row, "missing"), nullptr);
  EXPECT_EQ(FindChildControl(nullptr, "x"), nullptr);
}

TEST(FindChildControlTest, APlainControlAnswersForItself) {
  CButtonUI button;
  button.SetName("btn_del");
  EXPECT_EQ(FindChildControl(&button, "btn_del"), &button);
  EXPECT_EQ(FindChildControl(&button, "btn_redial"), nullptr);
}

}  // namespace
}  // namespace tellaro::dialogs
