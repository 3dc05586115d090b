// The settings dialog's software page: starting with the desktop session,
// starting hidden, and the codecs in use with their order.
#include <array>
#include <string>

#include "text/utf8.h"
#include "platform/message_box.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

// The codecs the lists offer, in the order the available list shows them.
constexpr std::array<std::string_view, 5> kListedCodecs = {"G729", "G723", "PCMA", "PCMU", "iLBC"};

CListLabelElementUI* CodecRow(std::string_view name) {
  auto* row = new CListLabelElementUI;
  row->SetText(name);
  return row;
}

// ASCII letters compare without case, so "ilbc" matches "iLBC"; all other bytes must be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Gives an empty string when GetItemAt returns no row, which MoveCodec reads as nothing chosen in
// that list.
std::string RowText(CListUI* list, int index) {
  CControlUI* row = list->GetItemAt(index);
  return row ? row->GetText() : std::string();
}

}  // namespace

void CDlgCfgWnd::FillCodecLists(std::string_view codec_text) {
  auto* in_use = Find<CListUI>("codec_ac");
  auto* available = Find<CListUI>("codec_av");
  if (!in_use || !available) return;
  in_use->RemoveAll();
  available->RemoveAll();
  // named[k] records whether kListedCodecs[k] appears in the text, so each listed codec lands in
  // exactly one of the two lists.
  std::array<bool, kListedCodecs.size()> named{};
  // Splits on '|'. "PCMA||g729" puts PCMA and g729 in use, marks G729, and leaves G723, PCMU and
  // iLBC available. Empty pieces are skipped, and unknown names appear only in the in-use list.
  while (true) {
    const std::size_t bar = codec_text.find('|');
    const std::string_view name = codec_text.substr(0, bar);
    if (!name.empty()) {
      in_use->Add(CodecRow(name));
      for (std::size_t k = 0; k < kListedCodecs.size(); ++k) named[k] = named[k] || SameName(name, kListedCodecs[k]);
    }
    if (bar == std::string_view::npos) break;
    codec_text.remove_prefix(bar + 1);
  }
  for (std::size_t k = 0; k < kListedCodecs.size(); ++k) {
    if (!named[k]) available->Add(CodecRow(kListedCodecs[k]));
  }
}

void CDlgCfgWnd::MoveCodec(std::string_view button) {
  auto* in_use = Find<CListUI>("codec_ac");
  auto* available = Find<CListUI>("codec_av");
  if (!in_use || !available) return;
  const int a = in_use->GetCurSel();
  const int b = available->GetCurSel();
  if (a == -1 && b == -1) return;
  const std::string text_a = RowText(in_use, a);
  const std::string text_b = RowText(available, b);
  if (button == "btn_cd_up") {
    // Up and down remove the row and insert a new one with the same text one place over. For
    // example, a = 2 moved up lands at index 1 and is selected there.
    if (a > 0) {
      in_use->RemoveAt(a);
      in_use->AddAt(CodecRow(text_a), a - 1);
      in_use->SelectItem(a - 1);
    }
  } else if (button == "btn_cd_down") {
    if (a >= 0 && a < in_use->GetCount() - 1) {
      in_use->RemoveAt(a);
      in_use->AddAt(CodecRow(text_a), a + 1);
      in_use->SelectItem(a + 1);
    }
  } else if (button == "btn_cd_remove") {
    // A removed codec goes to the end of the available list, not back to its place in
    // kListedCodecs.
    if (!text_a.empty()) {
      in_use->RemoveAt(a);
      available->Add(CodecRow(text_a));
    }
  } else if (button == "btn_cd_add") {
    if (!text_b.empty()) {
      available->RemoveAt(b);
      in_use->Add(CodecRow(text_b));
    }
  }
}

void CDlgCfgWnd::ApplySystemPage() {
  const bool autostart = IsChecked("sys_autostart");
  const bool hidestart = IsChecked("sys_hidestart");
  auto* in_use = Find<CListUI>("codec_ac");
  // An empty in-use list is refused before anything is stored, including the start flags.
  if (!in_use || in_use->GetCount() == 0) {
    platform::ShowMessageBox(nullptr, ui::SkinText(&manager_, "uistr_no_codec"), "", platform::kMbIconError);
    return;
  }
  // Joins the rows with '|' in list order, the same form FillCodecLists reads back.
  std::string codec_text;
  for (int i = 0; i < in_use->GetCount(); ++i) {
    if (i > 0) codec_text += '|';
    codec_text += RowText(in_use, i);
  }
  ctx_.settings.codec = text::Utf8Truncate(codec_text, kCodecChars);
  telephony_->ApplyCodecText(ctx_.settings.codec);

  platform::AutostartService& entry = ctx_.desktop.autostart;
  // A failed autostart change is reported, but both flags are stored anyway.
  const bool written = autostart ? entry.Enable(ctx_.executable) : entry.Disable();
  if (!written) Message(ui::SkinText(&manager_, "uistr_autostart_err"), platform::kMbIconError);
  ctx_.settings.autostart = autostart;
  ctx_.settings.hidestart = hidestart;
}

}  // namespace tellaro::dialogs
