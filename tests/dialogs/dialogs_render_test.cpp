/*
 * Renders both dialogs on the headless backend with a fixed set of contacts and calls, then
 * compares each window against a reference image by file name. The seeded rows cover both contact
 * types, CJK text, quotes, a name and a number too long for their columns, and every call outcome
 * the rows can show.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialog_fixture.h"
#include "render_compare.h"
#include "ui/dialogs/address_book/dlg_addr_wnd.h"
#include "ui/dialogs/history/dlg_his_wnd.h"

namespace tellaro::dialogs {
namespace {

class DialogRenderTest : public testing::DialogFixture {
 protected:
  void SetUp() override {
    // Type 1 here, while the other two contacts take AddContact's default type 2.
    data_.AddContact("王小明", "13800138000", 1);
    data_.AddContact("Alice O'Brien", "*9555-0100");
    data_.AddContact("A very long contact name that cannot fit into its column", "0123456789012345678901234567890");
    data_.AddCall("13800138000", 1, 1, 3725, "2026-03-01 09:15:00");
    data_.AddCall("5550100", 2, 2, 0, "2026-03-01 10:20:00");
    data_.AddCall("*95550100", 1, 3, 0, "2026-03-02 11:30:00");
    data_.AddCall("4000", 2, 1, 42, "2026-03-03 12:45:00");
    data_.AddCall("13800138000", 1, 0, 0, "2026-03-04 13:50:00");
  }

  void ExpectLooksLikeReference(ui::SkinnedWindow* dialog, const std::string& name) {
    testing::ExpectLooksLikeReference(dialog->manager(), name);
  }
};

TEST_F(DialogRenderTest, AddressBookWithTheEntryCard) {
  auto* dialog = Open<CDlgAddrWnd>();
  auto* list = Find<kit::CListUI>(dialog, "addr_list");
  // Rows are newest first, so row 1 is "Alice O'Brien". Clicking its edit link puts the entry card
  // in the picture.
  Click(dialog, InRow(list, 1, "addr_edit"));
  ExpectLooksLikeReference(dialog, "dlg_addr.png");
}

TEST_F(DialogRenderTest, CallHistoryWithTheFirstRowExpanded) {
  auto* dialog = Open<CDlgHisWnd>();
  // There are no clicks, so the image shows the dialog exactly as it opens.
  ExpectLooksLikeReference(dialog, "dlg_his.png");
}

}  // namespace
}  // namespace tellaro::dialogs
