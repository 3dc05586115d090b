// Digest authentication of requests against an account's password (RFC 2617 without qop).
#pragma once

#include <re.h>

#include <chrono>
#include <map>
#include <string>

namespace tellaro::service {

class DigestAuth {
public:
    enum class Verdict {
        missing,  // no credentials for our realm: challenge
        stale,    // credentials for a nonce we no longer know: challenge again
        wrong,    // credentials that do not match the password: refuse
        ok,
    };

    explicit DigestAuth(std::string realm);

    Verdict check(const struct sip_msg* msg, const std::string& user, const std::string& password);

    // A WWW-Authenticate header line (with CRLF) carrying a fresh nonce.
    std::string challenge(bool stale);

private:
    using Clock = std::chrono::steady_clock;

    void forget_old_nonces();

    std::string realm_;
    std::map<std::string, Clock::time_point> nonces_;
};

}  // namespace tellaro::service
