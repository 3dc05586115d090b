// Registrations of the service's accounts: REGISTER handling and where each phone can be reached.
#pragma once

#include <re.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tellaro::service {

class SipService;

struct Binding {
  std::string contact_uri;
  struct sa contact_address {};
  std::chrono::steady_clock::time_point expiry;
};

class Registrar {
 public:
  explicit Registrar(SipService& service) : service_(service) {}

  void Handle(const struct sip_msg* msg);

  // The live binding of an account, if it is registered.
  std::optional<Binding> Find(const std::string& account) const;

 private:
  SipService& service_;
  std::map<std::string, Binding> bindings_;
};

}  // namespace tellaro::service
