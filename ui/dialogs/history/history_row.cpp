/*
 * Builds the control tree for one call history row, and switches a built row between its collapsed
 * and expanded look. BuildHistoryRow names the children it creates, and ExpandRow later finds them
 * by those names (call_his_act, call_time, call_ico). Renaming a child in one function and not the
 * other stops that part from expanding. The delete button carries the call's id as text in its
 * user data. The row's height goes from 25 collapsed to 45 expanded.
 */
#include "ui/dialogs/history/history_row.h"

#include "store/call_history.h"
#include "ui/dialogs/history/call_row_images.h"
#include "ui/dialogs/find_child_control.h"
#include "ui/kit/button.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/vertical_layout.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// Texts keep their full value; a text wider than its label ends in an
// ellipsis at a character boundary.
CLabelUI* Label(std::string_view attributes, const std::string& text) {
  auto* label = new CLabelUI;
  label->ApplyAttributeList(attributes);
  label->SetAttribute("endellipsis", "true");
  label->SetText(text);
  return label;
}

// Makes a fixed 42 by 25 pixel button with the given name and caption; it belongs to whatever
// layout it is added to.
CButtonUI* RowButton(std::string_view name, const std::string& text) {
  auto* button = new CButtonUI;
  // The bitmaps' magenta key and corners as the layouts' default button has them.
  button->ApplyAttributeList(
      "normalimage=\"file='button_normal.bmp' corner='3,3,3,3' mask='#FFFF00FF'\" "
      "hotimage=\"file='button_hot.bmp' corner='3,3,3,3' mask='#FFFF00FF'\" "
      "pushedimage=\"file='button_down.bmp' corner='3,3,3,3' mask='#FFFF00FF'\" width=\"42\" height=\"25\"");
  button->SetName(name);
  button->SetText(text);
  return button;
}

}  // namespace

CListContainerElementUI* BuildHistoryRow(const HistoryEntry& entry, const HistoryRowButtons& buttons) {
  auto* row = new CListContainerElementUI;
  // Rows start at the collapsed height, the same 25 that ExpandRow sets when it collapses a row.
  row->SetFixedHeight(kCollapsedRowHeight);
  auto* box = new CHorizontalLayoutUI;
  box->ApplyAttributeList("childpadding=\"10\" inset=\"3,5,3,5\"");
  row->Add(box);

  CLabelUI* icon = Label("name=\"call_ico\" textpadding=\"37,0,0,0\" width=\"120\"", entry.name);
  icon->SetBkImage(DirectionIcon(entry.type, false));
  box->Add(icon);

  auto* middle = new CVerticalLayoutUI;
  CLabelUI* number = Label("name=\"call_num\" textcolor=\"#FF000000\"", entry.number);
  number->SetBkImage(ResultIcon(entry.type, entry.answered));
  middle->Add(number);
  // The time is built hidden, and only ExpandRow shows it.
  middle->Add(Label("visible=\"false\" name=\"call_time\" textcolor=\"#FF333333\"", entry.time));
  box->Add(middle);

  auto* right = new CVerticalLayoutUI;
  right->ApplyAttributeList("width=\"150\"");
  // Only a call whose answered value equals kConnected shows a duration. Any other call gets an
  // empty label, so the column keeps its place.
  const bool connected = entry.answered == static_cast<int>(CallAnswered::kConnected);
  right->Add(Label("name=\"call_dur\" textcolor=\"#FF333333\"", connected ? FormatCallDuration(entry.length) : ""));
  auto* actions = new CHorizontalLayoutUI;
  // Tall enough for its buttons; the duration above takes the rest.
  actions->ApplyAttributeList("name=\"call_his_act\" childpadding=\"2\" visible=\"false\" height=\"25\"");
  actions->Add(RowButton("btn_redial", buttons.redial));
  CButtonUI* del = RowButton("btn_del", buttons.del);
  // The call's id goes along as decimal text (id 42 becomes "42") for whoever handles the delete
  // click.
  del->SetUserData(std::to_string(entry.id));
  actions->Add(del);
  right->Add(actions);
  box->Add(right);
  return row;
}

void ExpandRow(CControlUI* row, bool on) {
  if (!row) return;
  // 25 matches kCollapsedRowHeight; 45 leaves room for the time label and the 25-pixel button bar.
  row->ApplyAttributeList(on ? "height=\"45\"" : "height=\"25\"");
  const char* visible = on ? "visible=\"true\"" : "visible=\"false\"";
  // A child that is not found is skipped, so a row without these names only changes height.
  if (CControlUI* actions = FindChildControl(row, "call_his_act")) actions->ApplyAttributeList(visible);
  if (CControlUI* time = FindChildControl(row, "call_time")) time->ApplyAttributeList(visible);
  if (CControlUI* icon = FindChildControl(row, "call_ico")) icon->SetBkImage(ToggledDirectionIcon(icon->GetBkImage(), on));
}

}  // namespace tellaro::dialogs
