// The settings dialog's advanced page: local ports, STUN server, RTP
// redundancy and the recording folder. Ports and STUN take effect at the
// next start; the folder at the next recording.
#include <string>

#include "text/utf8.h"
#include "ui/dialogs/settings/dlg_cfg_wnd.h"
#include "ui/dialogs/settings/port_text.h"

namespace tellaro::dialogs {

namespace {

constexpr std::uint16_t kDefaultSipPort = 8060;
constexpr std::uint16_t kDefaultRtpPort = 20000;

}  // namespace

void CDlgCfgWnd::FillAdvancedPage() {
  SetTextOf("sip_port", std::to_string(ctx_.settings.local_sip_port));
  SetTextOf("rtp_port", std::to_string(ctx_.settings.local_rtp_port_start));
  SetTextOf("rcd_path", ctx_.settings.rcd_path);
  SetTextOf("stun_srv", ctx_.settings.stun_srv);
  SetChecked("rtp_red", ctx_.settings.rtp_red);
}

void CDlgCfgWnd::ApplyAdvancedPage() {
  ctx_.settings.rtp_red = IsChecked("rtp_red");
  telephony_->SetCodecPriority("red", ctx_.settings.rtp_red ? 255 : 0);
  ctx_.settings.local_sip_port = PortFromText(TextOf("sip_port"), kDefaultSipPort);
  ctx_.settings.local_rtp_port_start = PortFromText(TextOf("rtp_port"), kDefaultRtpPort);
  ctx_.settings.rcd_path = text::Utf8Truncate(TextOf("rcd_path"), kRcdPathChars);
  ctx_.settings.stun_srv = text::Utf8Truncate(TextOf("stun_srv"), kStunServerChars);
}

void CDlgCfgWnd::ChooseRecordFolder() {
  const std::optional<std::string> folder =
      ctx_.desktop.folder_chooser.Choose(ctx_.main_window.MessageBoxOwner(), "", "");
  // A longer path could not be stored whole, and a cut one names another folder.
  if (!folder || folder->empty() || text::Utf8Length(*folder) > kRcdPathChars) return;
  SetTextOf("rcd_path", *folder);
}

void CDlgCfgWnd::OpenRecordFolder() { ctx_.desktop.uri_opener.Open(ctx_.settings.rcd_path); }

}  // namespace tellaro::dialogs
