// Asking the service for the account's balance and passing the answer on.
#include "sip/balance.h"
#include "sip/sip_engine.h"

namespace tellaro::sip {

void SipEngine::QueryBalance() {
  // Nothing is asked without a selected account or a running stack.
  if (ctx_.current_account == -1 || !endpoint_) return;
  // The balance is asked for with an OPTIONS request to queryaccount at the registrar host;
  // OnBalanceResponse takes the answer.
  const std::string target = "sip:queryaccount@" + ctx_.account.reg_srv;
  const stack::Status status = endpoint_->SendRequest(
      ctx_.account.acc_id, "OPTIONS", target,
      [this](const stack::RequestResult& result) { OnBalanceResponse(result); });
  if (!status.ok()) LogError("sip_dial_process", "Unable to send request", status);
}

void SipEngine::OnBalanceResponse(const stack::RequestResult& result) {
  // Only a 200 answer carries a balance, in its reason phrase.
  if (result.status_code != 200) return;
  auto text = BalanceTextFromReason(result.reason);
  if (!text) return;
  if (endpoint_ && endpoint_->log().Enabled(3)) {
    endpoint_->log().Write(3, "sip_dial_process", "账户余额:" + *text);
  }
  // The text is moved into the posted task, so the observer hears of it on the window thread.
  ctx_.window.Post([this, amount = std::move(*text)] { ctx_.observer.BalanceKnown(amount); });
}

}  // namespace tellaro::sip
