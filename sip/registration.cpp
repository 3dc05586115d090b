// The account: adding it to the stack, following its registration, the login
// form's submit and the watchdog that re-registers an account gone offline.
#include "text/utf8.h"
#include "sip/sip_engine.h"
#include "sip/sip_uri.h"
#include "wire/wire_cipher_settings.h"
#include "tellaro/service_config.h"

namespace tellaro::sip {
namespace {

constexpr unsigned kRegistrationSeconds = 100;
// Home routers forget an idle UDP binding after 30 s or more, and the
// service's calls to the phone then never arrive: an OPTIONS to the registrar
// whenever the SIP port has been quiet this long keeps it open. The service
// answers it without touching the account, the lightest request it knows.
constexpr unsigned kKeepAliveSeconds = 25;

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
  config.keepalive_s = kKeepAliveSeconds;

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

  RegistrationEvent event;
  event.status_code = info.last_status_code;
  event.account_enabled = row.is_enable;
  if (event.status_code == 200) {
    QueryBalance();
    row.SetOnline(true);
    event.state = RegistrationState::kOnline;
  } else {
    event.state = RegistrationState::kFailed;
    switch (event.status_code) {
      case 403: event.failure = RegistrationFailure::kForbidden; break;
      case 404: event.failure = RegistrationFailure::kNotFound; break;
      case 408:
      case 503: event.failure = RegistrationFailure::kNoAnswer; break;
      default: event.failure = RegistrationFailure::kOther; break;
    }
  }
  // The online flag above is in place before the window hears of it.
  ctx_.window.Post([this, event] { ctx_.observer.RegistrationChanged(event); });
}

void SipEngine::LoginSubmit(std::string_view name, std::string_view password, bool remember_password) {
  if (name.empty() || password.empty()) return;
  // The wire format cannot carry longer ones: the service would never answer,
  // so the user hears it now and keeps what was typed.
  if (!wire::WireField::Fits(name) || !wire::WireField::Fits(password)) {
    RegistrationEvent event;
    event.state = RegistrationState::kFailed;
    event.failure = RegistrationFailure::kCredentialsTooLong;
    ctx_.observer.RegistrationChanged(event);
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
  ctx_.observer.RegistrationChanged(RegistrationEvent{});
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
    ctx_.observer.Tell(Notice::kAccountNotSaved, reason);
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
