#pragma once

#include <string>
#include <string_view>

namespace tellaro::sip {

// `text` as the user part of a SIP URI: characters outside the unreserved
// and user-unreserved sets (such as '#', '@', ':' or blanks) are written as
// %XX, so a dialled "*100#" or an odd login name cannot change the URI.
std::string EscapeSipUser(std::string_view text);

// The user part of a remote-party text such as "\"Ann\" <sip:12345@host>":
// what follows the URI scheme's ':' up to the next '@' (or the end), at most
// `max_chars` characters.
std::string RemoteUserPart(std::string_view remote, std::size_t max_chars);

}  // namespace tellaro::sip
