// Out-of-dialog requests (OPTIONS and the like) from an account's identity.
#include <algorithm>
#include <cstring>

#include "stack/endpoint_impl.h"

namespace tellaro::stack {

// Writes the Contact header from the pending request's contact user, at the local address and
// transport libre passes in.
int Endpoint::Impl::OnContactPrint(enum sip_transp tp, const sa* src, const sa*, mbuf* mb, void* arg) {
  const auto* request = static_cast<const PendingRequest*>(arg);
  sip_contact contact;
  sip_contact_set(&contact, request->contact_user.c_str(), src, tp);
  return mbuf_printf(mb, "%H", sip_contact_print, &contact);
}

// Checks only that the endpoint lives and the account exists; the method is checked in
// SendAccountRequest.
Status Endpoint::Impl::SendRequest(AccountId account_id, const std::string& method, const std::string& target_uri,
                                   std::function<void(const RequestResult&)> on_complete) {
  if (destroyed_) return Status::Invalid("endpoint destroyed");
  const Account* account = FindAccount(account_id);
  if (!account) return Status::Invalid("no account " + std::to_string(account_id));
  return SendAccountRequest(*account, method, target_uri, std::move(on_complete));
}

Status Endpoint::Impl::SendAccountRequest(const Account& account, const std::string& method,
                                          const std::string& target_uri,
                                          std::function<void(const RequestResult&)> on_complete) {
  // A space or line break in the method would break the request line, so it is refused before
  // anything is allocated.
  if (method.empty() || method.find_first_of(" \r\n") != std::string::npos) return Status::Invalid("bad method");

  // Owned by raw pointer: it is freed below on failure, otherwise by OnRequestResponse when the
  // transaction ends. requests_ only lists it.
  auto* request = new PendingRequest();
  request->owner = weak_from_this();
  request->on_complete = std::move(on_complete);
  request->contact_user = account.contact_user;
  int err = sip_dialog_alloc(&request->dialog, target_uri.c_str(), target_uri.c_str(), nullptr,
                             account.config.id_uri.c_str(), nullptr, 0);
  // No credentials: a challenge is a final answer for the caller.
  if (!err)
    err = sip_drequestf(&request->request, sip_, true, method.c_str(), request->dialog, 0, nullptr,
                        &Impl::OnContactPrint, &Impl::OnRequestResponse, request, "Content-Length: 0\r\n\r\n");
  if (err) {
    mem_deref(request->request);
    mem_deref(request->dialog);
    delete request;
    const Status status = Status::FromErrno(err, "cannot send " + method + " to " + target_uri);
    log_.PrintError("stack", "Unable to send request", status);
    return status;
  }
  requests_.push_back(request);
  return Status();
}

// Provisional responses are ignored. Any final response or error ends the request, and without a
// message the result is 408, with timed_out set only for ETIMEDOUT.
void Endpoint::Impl::OnRequestResponse(int err, const sip_msg* msg, void* arg) {
  auto* request = static_cast<PendingRequest*>(arg);
  if (!err && msg && msg->scode < 200) return;
  RequestResult result;
  if (msg) {
    result.status_code = msg->scode;
    result.reason.assign(msg->reason.p, msg->reason.l);
    result.answered = true;
  } else {
    result.status_code = 408;
    result.reason = err == ETIMEDOUT ? "Request Timeout" : std::strerror(err);
    result.timed_out = err == ETIMEDOUT;
  }
  // The request is freed even when the endpoint is gone. The callback is posted to the loop, and
  // destruction is checked again when it runs.
  auto self = request->owner.lock();
  if (self) {
    auto& list = self->requests_;
    list.erase(std::remove(list.begin(), list.end(), request), list.end());
    auto callback = std::move(request->on_complete);
    if (callback && !self->destroyed_) {
      std::weak_ptr<Impl> weak = self;
      self->loop_->Post([weak, callback = std::move(callback), result] {
        auto owner = weak.lock();
        if (owner && !owner->destroyed_) callback(result);
      });
    }
  }
  // The transaction has ended: libre already released the request itself.
  mem_deref(request->dialog);
  delete request;
}

}  // namespace tellaro::stack
