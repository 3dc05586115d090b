// The settings dialog's caller-number page: the service enables the number
// shown on outgoing calls, so the page only says whom to ask.
#include "platform/message_box.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/skin_text.h"

namespace tellaro::dialogs {

void CDlgCfgWnd::ApplyCallerNumber() {
  Message(ui::SkinText(&manager_, "uistr_ask_service"), platform::kMbIconInformation);
  SetTextOf("tmp_value", "");
}

}  // namespace tellaro::dialogs
