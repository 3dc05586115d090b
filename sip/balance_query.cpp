// Asking the service for the account's balance and showing the answer.
#include <cstdio>

#include "sip/sip_engine.h"

namespace tellaro::sip {

void SipEngine::QueryBalance() {
  if (ctx_.current_account == -1 || !endpoint_) return;
  const std::string target = "sip:queryaccount@" + ctx_.account.reg_srv;
  const stack::Status status = endpoint_->SendRequest(
      ctx_.account.acc_id, "OPTIONS", target,
      [this](const stack::RequestResult& result) { OnBalanceResponse(result); });
  if (!status.ok()) LogError("sip_dial_process", "Unable to send request", status);
}

void SipEngine::OnBalanceResponse(const stack::RequestResult& result) {
  if (result.status_code != 200) return;
  auto text = BalanceTextFromReason(result.reason);
  if (!text) return;
  if (endpoint_ && endpoint_->log().Enabled(3)) {
    endpoint_->log().Write(3, "sip_dial_process", "账户余额:" + *text);
  }
  balance_.Set(std::move(*text));
}

void SipEngine::ShowBalance() {
  if (auto label = BalanceLabel(balance_.Get(), ctx_.window.Text("uistr_balance"))) {
    ctx_.window.SetText("acnt_balance", *label);
  }
}

}  // namespace tellaro::sip
