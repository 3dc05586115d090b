// The service's SIP side: transports with the wire-format helper, the registrar, balance
// answers and the test numbers, all on libre's main loop.
#pragma once

#include <re.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "account_store.h"
#include "digest_auth.h"
#include "registrar.h"
#include "service_options.h"
#include "sip_wire_helper.h"

namespace tellaro::service {

class TestCall;

class SipService {
 public:
  SipService(ServiceOptions options, AccountStore& accounts);
  ~SipService();
  SipService(const SipService&) = delete;
  SipService& operator=(const SipService&) = delete;

  // Opens the transports; false (with a log entry) on failure.
  bool Start();
  // Ends calls and closes the SIP stack; `done` runs once the stack has let go.
  void ShutDown();

  const std::vector<struct sa>& local_addresses() const { return local_addresses_; }

  // For the parts of the service.
  struct sip* sip() const {
    return sip_;
  }
  struct sipsess_sock* session_socket() const {
    return session_socket_;
  }
  const ServiceOptions& options() const { return options_; }
  AccountStore& accounts() { return accounts_; }
  SipWireHelper& wire() { return wire_; }
  Registrar& registrar() { return registrar_; }
  // "sip:<user>@<first local address>".
  std::string LocalUri(const std::string& user) const;

  // Lets a request of `account` through, or answers it with a challenge or a refusal.
  bool Admit(const struct sip_msg* msg, const Account& account);
  // Charges a finished call and writes the accounts file.
  void Charge(const std::string& account, std::int64_t connected_seconds);

  void AddCall(std::unique_ptr<TestCall> call);
  void RemoveCall(TestCall* call);

 private:
  static bool OnRequest(const struct sip_msg* msg, void* arg);
  static void OnInvite(const struct sip_msg* msg, void* arg);
  static void OnExit(void* arg);
  void AnswerOptions(const struct sip_msg* msg);

  ServiceOptions options_;
  AccountStore& accounts_;
  SipWireHelper wire_;
  DigestAuth auth_;
  Registrar registrar_;
  struct sip* sip_ = nullptr;
  struct sip_lsnr* listener_ = nullptr;
  struct sipsess_sock* session_socket_ = nullptr;
  std::vector<struct sa> local_addresses_;
  std::list<std::unique_ptr<TestCall>> calls_;
  std::list<std::unique_ptr<TestCall>> finished_calls_;
  struct tmr reaper_ {};
};

}  // namespace tellaro::service
