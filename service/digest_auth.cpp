/*
 * Issues one-time digest nonces and checks a SIP request's Authorization answer against a given
 * user and password. Challenge records each nonce in an oldest-first list and in a map from the
 * nonce to its list entry. Check removes any known nonce it sees, so each nonce authenticates at
 * most one request. ForgetOldNonces trims expired and excess entries before each new nonce is
 * made.
 */
#include "digest_auth.h"

#include <array>
#include <cstdio>

namespace tellaro::service {
namespace {

constexpr auto kNonceLifetime = std::chrono::minutes(5);
constexpr std::size_t kMaxNonces = 10000;

std::string TextOf(const struct pl& value) { return std::string(value.p != nullptr ? value.p : "", value.l); }

}  // namespace

DigestAuth::DigestAuth(std::string realm) : realm_(std::move(realm)) {}

void DigestAuth::ForgetOldNonces() {
  const auto now = Clock::now();
  // Entries leave from the front while they are older than five minutes, or while the list holds
  // 10000 or more, which leaves room for the nonce about to be added.
  while (!issued_.empty() && (now - issued_.front().at > kNonceLifetime || issued_.size() >= kMaxNonces)) {
    nonces_.erase(issued_.front().nonce);
    issued_.pop_front();
  }
}

std::string DigestAuth::Challenge(bool stale) {
  ForgetOldNonces();
  std::array<std::uint8_t, 16> random{};
  // The 16 random bytes become a 32-character lowercase hex nonce.
  rand_bytes(random.data(), random.size());
  std::string nonce;
  for (const std::uint8_t byte : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    nonce += hex;
  }
  issued_.push_back({nonce, Clock::now()});
  // The map keeps a list iterator, which stays valid while other list entries are erased, so Check
  // can remove both without a search.
  nonces_[nonce] = std::prev(issued_.end());
  return "WWW-Authenticate: Digest realm=\"" + realm_ + "\", nonce=\"" + nonce + "\", algorithm=MD5" +
         (stale ? ", stale=true" : "") + "\r\n";
}

DigestAuth::Verdict DigestAuth::Check(const struct sip_msg* msg, const std::string& user, const std::string& password) {
  struct Search {
    const std::string* realm;
    struct httpauth_digest_resp response;
    bool found;
  } search{&realm_, {}, false};

  sip_msg_hdr_apply(
      msg, true, SIP_HDR_AUTHORIZATION,
      [](const struct sip_hdr* hdr, const struct sip_msg*, void* arg) -> bool {
        auto* s = static_cast<Search*>(arg);
        struct httpauth_digest_resp response {};
        if (httpauth_digest_response_decode(&response, &hdr->val) != 0) {
          return false;
        }
        if (pl_strcmp(&response.realm, s->realm->c_str()) != 0) {
          return false;
        }
        s->response = response;
        s->found = true;
        // Returning true stops the scan at the first Authorization header for this realm. Headers
        // that fail to decode or that name another realm are skipped.
        return true;
      },
      &search);

  if (!search.found) {
    return Verdict::kMissing;
  }
  const auto nonce = nonces_.find(TextOf(search.response.nonce));
  if (nonce == nonces_.end()) {
    return Verdict::kStale;
  }
  // Used up whatever the verdict, so that a captured answer cannot be replayed.
  const Clock::time_point issued_at = nonce->second->at;
  issued_.erase(nonce->second);
  nonces_.erase(nonce);
  if (Clock::now() - issued_at > kNonceLifetime) {
    return Verdict::kStale;
  }
  if (pl_strcmp(&search.response.username, user.c_str()) != 0) {
    return Verdict::kWrong;
  }
  std::array<std::uint8_t, MD5_SIZE> ha1{};
  // HA1 is MD5 of user:realm:password. From it, the library rebuilds the expected response with
  // the request method and the decoded fields, then compares.
  if (md5_printf(ha1.data(), "%s:%s:%s", user.c_str(), realm_.c_str(), password.c_str()) != 0) {
    return Verdict::kWrong;
  }
  if (httpauth_digest_response_auth(&search.response, &msg->met, ha1.data()) != 0) {
    return Verdict::kWrong;
  }
  return Verdict::kOk;
}

}  // namespace tellaro::service
