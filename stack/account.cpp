// Accounts: registration with digest authentication and its results.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "stack/endpoint_impl.h"

namespace tellaro::stack {

namespace {

constexpr std::size_t kMaxAccounts = 8;

// "sip:user@host" -> "user"; the contact user of the account.
std::string UserPart(const std::string& uri) {
  std::string rest = uri;
  if (const auto colon = rest.find(':'); colon != std::string::npos) rest = rest.substr(colon + 1);
  const auto at = rest.find('@');
  return at == std::string::npos ? std::string() : rest.substr(0, at);
}

RegistrationAuth* NewRegistrationAuth(const Credentials& credentials) {
  void* memory =
      mem_zalloc(sizeof(RegistrationAuth), [](void* arg) { static_cast<RegistrationAuth*>(arg)->~RegistrationAuth(); });
  return memory ? new (memory) RegistrationAuth{credentials} : nullptr;
}

}  // namespace

int Endpoint::Impl::AuthHandler(char** user, char** password, const char*, void* arg) {
  const auto* credentials = static_cast<const Credentials*>(arg);
  int err = str_dup(user, credentials->user.c_str());
  if (!err) err = str_dup(password, credentials->password.c_str());
  return err;
}

int Endpoint::Impl::RegistrationAuthHandler(char** user, char** password, const char* realm, void* arg) {
  auto* auth = static_cast<RegistrationAuth*>(arg);
  // libre answers every challenge afresh, so a registrar that refuses the
  // credentials with a new challenge would be answered again and again, and
  // a registrar that answers only once leaves the last REGISTER to time out.
  // A second challenge before a final answer is the refusal: this ends the
  // attempt with that 401, and libre retries later.
  if (auth->challenge_answered) return EAUTH;
  auth->challenge_answered = true;
  return AuthHandler(user, password, realm, &auth->credentials);
}

Account* Endpoint::Impl::FindAccount(AccountId id) {
  if (id < 0 || static_cast<std::size_t>(id) >= accounts_.size()) return nullptr;
  return accounts_[static_cast<std::size_t>(id)].get();
}

Status Endpoint::Impl::AddAccount(const AccountConfig& config, AccountId* id) {
  *id = kInvalidId;
  if (destroyed_) return Status::Invalid("endpoint destroyed");
  if (!sip_hook_.socket()) return Status::Invalid("no SIP transport");
  std::size_t slot = 0;
  while (slot < accounts_.size() && accounts_[slot]) ++slot;
  if (slot == kMaxAccounts) return Status(StatusClass::kBusy, 0, "too many accounts");
  if (slot == accounts_.size()) accounts_.emplace_back();

  auto account = std::make_unique<Account>();
  account->owner = this;
  account->id = static_cast<AccountId>(slot);
  account->config = config;
  account->contact_user = UserPart(config.id_uri);
  if (account->contact_user.empty()) return Status::Invalid("account URI has no user part: " + config.id_uri);
  account->credentials = std::make_shared<const Credentials>(Credentials{config.auth_user, config.password});
  tmr_init(&account->keepalive);
  account->serial = ++next_account_serial_;
  Account& added = *account;
  accounts_[slot] = std::move(account);
  *id = added.id;
  log_.Write(3, "stack", "account " + std::to_string(*id) + " added: " + config.id_uri);
  StartRegistration(added);
  return Status();
}

void Endpoint::Impl::StartRegistration(Account& account) {
  tmr_cancel(&account.keepalive);
  account.keepalive_pending = false;
  // A registration that still holds its binding withdraws it first, as a
  // deleted account does.
  account.reg = static_cast<sipreg*>(mem_deref(account.reg));
  account.auth = nullptr;
  account.registered = false;
  RegistrationAuth* auth = NewRegistrationAuth(*account.credentials);
  int err = auth ? 0 : ENOMEM;
  if (!err)
    err = sipreg_register(&account.reg, sip_, account.config.registrar_uri.c_str(), account.config.id_uri.c_str(),
                          nullptr, account.config.id_uri.c_str(), account.config.reg_timeout_s,
                          account.contact_user.c_str(), nullptr, 0, 0, &Impl::RegistrationAuthHandler, auth, true,
                          &Impl::OnRegResponse, &account, nullptr, nullptr);
  mem_deref(auth);
  if (!err) {
    account.auth = auth;
    return;
  }
  // The registration may exist without its first request.
  account.reg = static_cast<sipreg*>(mem_deref(account.reg));
  account.last_code = 503;
  account.last_text = std::string("Transport failure: ") + std::strerror(err);
  log_.Write(3, "stack", "registration " + std::to_string(account.id) + ": " + account.last_text);
  // Reported like a refresh that failed: the account stays, and a change of
  // the network or the caller's next attempt registers it.
  NotifyRegState(account.id);
}

Status Endpoint::Impl::DeleteAccount(AccountId id) {
  Account* account = FindAccount(id);
  if (!account) return Status::Invalid("no account " + std::to_string(id));
  tmr_cancel(&account->keepalive);
  account->reg = static_cast<sipreg*>(mem_deref(account->reg));
  accounts_[static_cast<std::size_t>(id)].reset();
  log_.Write(3, "stack", "account " + std::to_string(id) + " deleted");
  return Status();
}

Status Endpoint::Impl::GetAccountInfo(AccountId id, AccountInfo* info) {
  const Account* account = FindAccount(id);
  if (!account) return Status::Invalid("no account " + std::to_string(id));
  info->id = account->id;
  info->id_uri = account->config.id_uri;
  info->last_status_code = account->last_code;
  info->last_status_text = account->last_text;
  info->registered = account->registered;
  return Status();
}

void Endpoint::Impl::OnRegResponse(int err, const sip_msg* msg, void* arg) {
  auto* account = static_cast<Account*>(arg);
  if (msg && msg->scode < 200) return;
  account->auth->challenge_answered = false;
  if (msg) {
    account->registrar_address = msg->src;
    account->registrar_answered = true;
    account->last_code = msg->scode;
    account->last_text.assign(msg->reason.p, msg->reason.l);
  } else if (err == ETIMEDOUT) {
    account->last_code = 408;
    account->last_text = "Request Timeout";
  } else {
    account->last_code = 503;
    account->last_text = std::string("Transport failure: ") + std::strerror(err);
  }
  account->registered = account->last_code >= 200 && account->last_code < 300;
  Impl* self = account->owner;
  if (account->registered && account->config.keepalive_s != 0)
    self->ScheduleKeepAlive(*account, account->config.keepalive_s * 1000ull);
  self->log_.Write(3, "stack",
                   "registration " + std::to_string(account->id) + ": " + std::to_string(account->last_code) + " " +
                       account->last_text);
  self->NotifyRegState(account->id);
}

void Endpoint::Impl::ScheduleKeepAlive(Account& account, std::uint64_t delay_ms) {
  tmr_start(&account.keepalive, delay_ms, &Impl::OnKeepAlive, &account);
}

void Endpoint::Impl::OnKeepAlive(void* arg) {
  auto* account = static_cast<Account*>(arg);
  Impl* self = account->owner;
  if (!account->registered || account->keepalive_pending || self->destroyed_) return;
  // Whatever the port sent lately (a refresh, a balance query, a call's
  // signalling) kept the binding open as well as an OPTIONS would.
  const std::uint64_t period_ms = account->config.keepalive_s * 1000ull;
  const std::uint64_t idle_ms = tmr_jiffies() - self->last_sip_send_ms_;
  if (idle_ms < period_ms) {
    self->ScheduleKeepAlive(*account, period_ms - idle_ms);
    return;
  }
  const AccountId id = account->id;
  const std::uint64_t serial = account->serial;
  const Status status = self->SendAccountRequest(
      *account, "OPTIONS", account->config.registrar_uri,
      [weak = self->weak_from_this(), id, serial](const RequestResult& result) {
        auto owner = weak.lock();
        if (!owner) return;
        Account* still = owner->FindAccount(id);
        if (!still || still->serial != serial) return;
        still->keepalive_pending = false;
        // Any answer, even a refusal, shows the path to the registrar is open.
        // None at all means the binding, the network or the registrar is
        // gone: registering again says so and finds the way back soonest.
        if (!result.answered) {
          owner->log_.Write(3, "stack", "keep-alive of account " + std::to_string(id) + " unanswered: " + result.reason);
          owner->StartRegistration(*still);
          return;
        }
        if (still->registered) owner->ScheduleKeepAlive(*still, still->config.keepalive_s * 1000ull);
      });
  if (status.ok()) {
    account->keepalive_pending = true;
  } else {
    self->ScheduleKeepAlive(*account, period_ms);
  }
}

bool Endpoint::Impl::AdmitRequest(const sip_msg* msg) {
  if (!config_.registrar_requests_only) return true;
  for (const auto& account : accounts_) {
    // The registrar may answer from one port and call from another: the address decides.
    if (account && account->registrar_answered && sa_cmp(&msg->src, &account->registrar_address, SA_ADDR) &&
        pl_strcmp(&msg->uri.user, account->contact_user.c_str()) == 0)
      return true;
  }
  sip_treply(nullptr, sip_, msg, 403, "Forbidden");
  if (log_.Enabled(4)) {
    char text[160];
    re_snprintf(text, sizeof text, "%r from %J to %r refused: not from the registrar or not to our contact",
                &msg->met, &msg->src, &msg->uri.user);
    log_.Write(4, "stack", text);
  }
  return false;
}

void Endpoint::Impl::NotifyRegState(AccountId id) {
  auto weak = weak_from_this();
  loop_->Post([weak, id] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    if (self->config_.callbacks.on_reg_state) self->config_.callbacks.on_reg_state(id);
  });
}

}  // namespace tellaro::stack
