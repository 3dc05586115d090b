// Small text operations on a SIP message for the gateway, which relays messages as text and
// must not re-encode them: a header's value, the body, and replacing the body.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tellaro::service {

struct SipTextParts {
  std::string_view start_line;
  std::string_view headers;  // after the start line, up to and without the blank line
  std::string_view body;
};

// Nothing when the text has no complete header section.
std::optional<SipTextParts> SplitSipText(std::string_view text);

// Value of the first header `name` or its compact form, trimmed; empty when absent.
std::string_view SipHeader(const SipTextParts& parts, std::string_view name, std::string_view compact);

// The message with `body` in place of its body and a Content-Length that states it.
std::string ReplaceSipBody(const SipTextParts& parts, std::string_view body);

// The message with `lines` (whole header lines, each ending in CRLF) before its first header.
std::string PrependSipHeaders(const SipTextParts& parts, std::string_view lines);

// The first value of the first Via header (compact form "v" too), trimmed; empty when absent.
std::string_view SipTopVia(const SipTextParts& parts);

// The branch parameter of a Via value; empty when it has none.
std::string_view SipViaBranch(std::string_view via);

// The message without the first value of its first Via header; the header goes when that was its
// only value.
std::string RemoveTopSipVia(const SipTextParts& parts);

// The message without the Route entries that `drop` picks (given each entry trimmed, such as
// "<sip:127.0.0.1:5070;lr>"); a Route header left empty is left out. Other headers stay as they are.
std::string RemoveSipRoutes(const SipTextParts& parts, const std::function<bool(std::string_view)>& drop);

// The message with the value of its first header `name` (or compact form) set to `value`; the
// header is added before the others when absent.
std::string SetSipHeader(const SipTextParts& parts, std::string_view name, std::string_view compact,
                         std::string_view value);

// The request with `uri` as its Request-URI.
std::string SetSipRequestUri(const SipTextParts& parts, std::string_view uri);

// The Request-URI of a request; empty for a response.
std::string_view SipRequestUri(const SipTextParts& parts);

// A stateless answer `code` `reason` to the request: its Via, From, To (with a tag added when it
// has none), Call-ID and CSeq, no body.
std::string SipAnswerTo(const SipTextParts& request, int code, std::string_view reason);

// The URI of a name-addr or addr-spec value such as a Contact's: inside <> when present, else up
// to the first ';'.
std::string_view SipUriOf(std::string_view value);

}  // namespace tellaro::service
