// The settings dialog's caller-number page: the service enables the number
// shown on outgoing calls, so the page only says whom to ask.
#include "platform/message_box.h"
#include "ui/dialogs/dlg_cfg_wnd.h"

namespace tellaro::dialogs {

namespace {

constexpr char kAskTheService[] = "请联系客服开通相关功能。";

}  // namespace

void CDlgCfgWnd::ApplyCallerNumber() {
  Message(kAskTheService, platform::kMbIconInformation);
  SetTextOf("tmp_value", "");
}

}  // namespace tellaro::dialogs
