// Digest authentication of requests against an account's password (RFC 2617 without qop).
#pragma once

#include <re.h>

#include <chrono>
#include <list>
#include <string>
#include <unordered_map>

namespace tellaro::service {

class DigestAuth {
 public:
  enum class Verdict {
    kMissing,  // no credentials for our realm: challenge
    kStale,    // credentials for a nonce we no longer know: challenge again
    kWrong,    // credentials that do not match the password: refuse
    kOk,
  };

  explicit DigestAuth(std::string realm);

  Verdict Check(const struct sip_msg* msg, const std::string& user, const std::string& password);

  // A WWW-Authenticate header line (with CRLF) carrying a fresh nonce.
  std::string Challenge(bool stale);

  // Nonces issued and neither used nor expired yet.
  std::size_t outstanding_nonces() const { return nonces_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Issued {
    std::string nonce;
    Clock::time_point at;
  };

  void ForgetOldNonces();

  std::string realm_;
  // Oldest first, so that expiry and eviction take from the front; a nonce is good for one use.
  std::list<Issued> issued_;
  std::unordered_map<std::string, std::list<Issued>::iterator> nonces_;
};

}  // namespace tellaro::service
