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
  // Where the REGISTER came from. Behind a NAT the Contact names an address
  // nobody outside can reach; requests to the phone go back the way its
  // REGISTER came, through the NAT's binding.
  struct sa contact_address {};
  // The Contact's user at that address: the Request-URI of a call to the phone.
  std::string request_uri;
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
