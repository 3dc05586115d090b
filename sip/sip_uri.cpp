/*
 * Turns free text into the user part of a SIP URI by percent-escaping it, and takes the user part
 * back out of a remote-party text, cut to a length.
 */
#include "sip/sip_uri.h"

#include <cstdio>

#include "text/utf8.h"

namespace tellaro::sip {
namespace {

// Letters, digits and the listed punctuation pass through unescaped; every other byte value,
// including each byte of a multi-byte UTF-8 character, is escaped.
bool IsUserChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
    case '&': case '=': case '+': case '$': case ',': case ';': case '?': case '/':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EscapeSipUser(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUserChar(c)) {
      out += ch;
    } else {
      char escaped[4];
      // Four bytes hold '%', two upper-case hex digits and the terminator; for example "*100#"
      // becomes "*100%23".
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string RemoteUserPart(std::string_view remote, std::size_t max_chars) {
  // A display name may hold ':' itself; the URI starts at '<' when there is one.
  const std::size_t angle = remote.find('<');
  if (angle != std::string_view::npos) remote.remove_prefix(angle);
  const std::size_t colon = remote.find(':');
  if (colon == std::string_view::npos) return "";
  std::string_view user = remote.substr(colon + 1);
  user = user.substr(0, user.find('@'));
  // For example, "<sip:12345>" has no '@', so the user would be "12345>" and needs the '>' cut;
  // without an angle bracket nothing is trimmed.
  if (angle != std::string_view::npos) user = user.substr(0, user.find('>'));
  return text::Utf8Truncate(user, max_chars);
}

}  // namespace tellaro::sip
