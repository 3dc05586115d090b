// The account: adding it to the stack, following its registration, the login
// form's submit and the watchdog that re-registers an account gone offline.
#include "text/utf8.h"
#include "sip/sip_engine.h"
#include "sip/sip_uri.h"
#include "sip/text_format.h"
#include "wire/wire_cipher_settings.h"
#include "tellaro/service_config.h"

namespace tellaro::sip {
namespace {

constexpr unsigned kRegistrationSeconds = 100;

}  // namespace

int SipEngine::AddSipAccount() {
  AccountRow& row = ctx_.account;
  ctx_.wire.SetAccount(wire::kWireModeOn, wire::kWireModeOn, row.reg_user, row.reg_pwd);
  if (!endpoint_) return -1;

  stack::AccountConfig config;
  config.id_uri = "sip:" + EscapeSipUser(row.auth_user) + "@" + row.reg_srv;
  config.registrar_uri = "sip:" + row.reg_srv;
  config.reg_timeout_s = kRegistrationSeconds;
  config.auth_user = row.auth_user;
  config.password = row.reg_pwd;

  stack::AccountId id = stack::kInvalidId;
  const stack::Status status = endpoint_->AddAccount(config, &id);
  if (!status.ok()) {
    LogError("sip_dial_process", "Error operating sip account", status);
    return -1;
  }
  return id;
}

void SipEngine::OnRegState(stack::AccountId id) {
  if (!endpoint_) return;
  stack::AccountInfo info;
  if (!endpoint_->GetAccountInfo(id, &info).ok()) return;
  AccountRow& row = ctx_.account;
  if (row.reg_srv.empty() || row.acc_id != id) return;
  row.SetOnline(false);

  const int code = info.last_status_code;
  const bool enabled = row.is_enable;
  std::string status_key;
  std::string login_status_key;
  if (code == 200) {
    QueryBalance();
    row.SetOnline(true);
    status_key = "uistr_acnt_online";
  } else if (code == 403 || code == 404) {
    status_key = code == 403 ? "uistr_acnt_401" : "uistr_acnt_404";
    login_status_key = "uistr_login_wrong";
  } else if (code == 408 || code == 503) {
    if (enabled) status_key = "uistr_acnt_timeout";
    login_status_key = "uistr_login_failed";
  } else {
    if (enabled) status_key = "uistr_acnt_retry_code";
    login_status_key = "uistr_login_failed";
  }
  // Skin texts live in the window, so the status text is written where the
  // window lives; the online flag above is already in place.
  ctx_.window.Post([this, status_key, login_status_key, code] {
    if (!status_key.empty()) {
      ctx_.account.SetStatusText(FormatSkinText(ctx_.window.Text(status_key), std::to_string(code)));
    }
    if (!login_status_key.empty()) {
      ctx_.window.SetEnabled("login_submit", true);
      ctx_.window.SetText("login_status", ctx_.window.Text(login_status_key));
    }
  });
}

void SipEngine::LoginSubmit(std::string_view name, std::string_view password, bool remember_password) {
  if (name.empty() || password.empty()) return;
  // The wire format cannot carry longer ones: the service would never answer,
  // so the user hears it now and keeps what was typed.
  if (!wire::WireField::Fits(name) || !wire::WireField::Fits(password)) {
    ctx_.window.SetText("login_status", ctx_.window.Text("uistr_login_too_long"));
    return;
  }
  AccountRow& row = ctx_.account;
  {
    auto lock = LockStack();
    row.reg_srv = std::string(service::kRegistrarHost) + ":" + std::to_string(service::kRegistrarPort);
    ctx_.current_account = 0;
    row.reg_user = text::Utf8Truncate(name, kRegUserChars);
    row.auth_user = row.reg_user;
    row.reg_pwd = text::Utf8Truncate(password, kRegPwdChars);
  }
  ctx_.window.SetEnabled("login_submit", false);
  ctx_.window.SetText("login_status", ctx_.window.Text("uistr_acnt_registering"));
  {
    auto lock = LockStack();
    if (endpoint_ && row.acc_id != -1) endpoint_->DeleteAccount(row.acc_id);
    row.acc_id = AddSipAccount();
  }
  const bool stored = SaveLogin(ctx_.db, row, remember_password);
  // The login goes on from memory; the user should know the next start will
  // not remember it. A database that never opened was reported at start-up.
  if (!stored && ctx_.db.IsOpen()) {
    const std::string reason = ConfigDatabase::LastFailure();
    if (endpoint_) endpoint_->log().Write(1, "main_dlg", "Account not saved: " + reason);
    ctx_.window.ShowNotice(ctx_.window.Text("uistr_acnt_not_saved") + "\n" + reason);
  }
}

void SipEngine::ReRegisterIfOffline() {
  auto lock = LockStack();
  AccountRow& row = ctx_.account;
  if (row.reg_srv.empty() || !row.is_enable || row.Online() || row.acc_id == -1) return;
  if (endpoint_) endpoint_->DeleteAccount(row.acc_id);
  row.acc_id = AddSipAccount();
}

}  // namespace tellaro::sip
