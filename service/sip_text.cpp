/*
 * Edits SIP messages as text so that relayed messages keep their exact bytes. SplitSipText cuts a
 * message into start line, header block and body, as views into the caller's buffer. The other
 * functions walk those headers through ForEachHeader and either return a view or rebuild the whole
 * message with one change. Header names match case-insensitively in long or compact form.
 * Multi-value headers are split at commas outside <> and quotes.
 */
#include "sip_text.h"

#include <strings.h>

namespace tellaro::service {
namespace {

// The sizes must match first, so "Via" never matches "Via-x" and strncasecmp reads only within
// both views.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Passes each line's trimmed name and whole line to `visit`, and stops when it returns false.
// Lines without a colon are skipped.
template <typename Visit>
void ForEachHeader(std::string_view headers, Visit visit) {
  while (!headers.empty()) {
    const std::size_t end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && !visit(Trim(line.substr(0, colon)), line)) {
      return;
    }
    if (end == std::string_view::npos) {
      return;
    }
    headers.remove_prefix(end + 2);
  }
}

// Length of the first comma-separated value of a header, commas inside <> or quotes not counted.
std::size_t FirstValueLength(std::string_view values) {
  // e.g. for " <sip:a,b>;x, v2" the comma inside <> is skipped and the length ends before ", v2".
  // Without a top-level comma, the whole size is returned.
  bool in_brackets = false;
  bool in_quotes = false;
  std::size_t end = 0;
  while (end < values.size() && (in_brackets || in_quotes || values[end] != ',')) {
    if (values[end] == '"') {
      in_quotes = !in_quotes;
    } else if (!in_quotes) {
      in_brackets = values[end] == '<' ? true : values[end] == '>' ? false : in_brackets;
    }
    ++end;
  }
  return end;
}

bool IsVia(std::string_view header) { return SameName(header, "Via") || SameName(header, "v"); }

}  // namespace

// With no headers, CRLFCRLF follows the start line directly. That case is handled first because
// the general search would find the same spot, and blank - line_end - 2 would then underflow.
std::optional<SipTextParts> SplitSipText(std::string_view text) {
  const std::size_t line_end = text.find("\r\n");
  if (line_end == std::string_view::npos) {
    return std::nullopt;
  }
  SipTextParts parts;
  parts.start_line = text.substr(0, line_end);
  if (text.substr(line_end, 4) == "\r\n\r\n") {
    parts.body = text.substr(line_end + 4);
    return parts;
  }
  const std::size_t blank = text.find("\r\n\r\n", line_end);
  if (blank == std::string_view::npos) {
    return std::nullopt;
  }
  parts.headers = text.substr(line_end + 2, blank - line_end - 2);
  parts.body = text.substr(blank + 4);
  return parts;
}

// An empty value and an absent header give the same empty view.
std::string_view SipHeader(const SipTextParts& parts, std::string_view name, std::string_view compact) {
  std::string_view value;
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (SameName(header, name) || SameName(header, compact)) {
      value = Trim(line.substr(line.find(':') + 1));
      return false;
    }
    return true;
  });
  return value;
}

// Every Content-Length, long or l, is dropped and one computed from `body` is added last, e.g. a
// 250-byte SDP gives Content-Length: 250.
std::string ReplaceSipBody(const SipTextParts& parts, std::string_view body) {
  std::string text(parts.start_line);
  text += "\r\n";
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!SameName(header, "Content-Length") && !SameName(header, "l")) {
      text += line;
      text += "\r\n";
    }
    return true;
  });
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

// With empty `lines` the message is only reassembled. The header block gets back the CRLF that
// SplitSipText cut from its end.
std::string PrependSipHeaders(const SipTextParts& parts, std::string_view lines) {
  std::string text(parts.start_line);
  text += "\r\n";
  text += lines;
  if (!parts.headers.empty()) {
    text += parts.headers;
    text += "\r\n";
  }
  text += "\r\n";
  text += parts.body;
  return text;
}

// e.g. Via: SIP/2.0/UDP a;branch=x1, SIP/2.0/UDP b gives SIP/2.0/UDP a;branch=x1.
std::string_view SipTopVia(const SipTextParts& parts) {
  std::string_view via;
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!IsVia(header)) {
      return true;
    }
    const std::string_view values = line.substr(line.find(':') + 1);
    via = Trim(values.substr(0, FirstValueLength(values)));
    return false;
  });
  return via;
}

// 8 is the length of ";branch=". The value ends at ';', ',' or a space, e.g. SIP/2.0/UDP
// h;branch=x1;rport gives x1.
std::string_view SipViaBranch(std::string_view via) {
  const std::size_t at = via.find(";branch=");
  if (at == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = via.substr(at + 8);
  return Trim(rest.substr(0, rest.find_first_of(";, ")));
}

// The first Via line is rewritten without its first value and keeps its name as written. Later Via
// lines are copied unchanged.
std::string RemoveTopSipVia(const SipTextParts& parts) {
  std::string text(parts.start_line);
  text += "\r\n";
  bool removed = false;
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (removed || !IsVia(header)) {
      text += line;
      text += "\r\n";
      return true;
    }
    removed = true;
    const std::string_view values = line.substr(line.find(':') + 1);
    const std::size_t end = FirstValueLength(values);
    if (end < values.size()) {
      text += std::string(header) + ": " + std::string(Trim(values.substr(end + 1))) + "\r\n";
    }
    return true;
  });
  text += "\r\n";
  text += parts.body;
  return text;
}

// Each Route line is split into entries, and the kept ones are rejoined with ", ". e.g. Route:
// <sip:a;lr>, <sip:b;lr> with the first entry dropped becomes Route: <sip:b;lr>.
std::string RemoveSipRoutes(const SipTextParts& parts, const std::function<bool(std::string_view)>& drop) {
  std::string text(parts.start_line);
  text += "\r\n";
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!SameName(header, "Route")) {
      text += line;
      text += "\r\n";
      return true;
    }
    std::string kept;
    std::string_view rest = line.substr(line.find(':') + 1);
    while (!rest.empty()) {
      const std::size_t end = FirstValueLength(rest);
      const std::string_view entry = Trim(rest.substr(0, end));
      if (!entry.empty() && !drop(entry)) {
        kept += kept.empty() ? "" : ", ";
        kept += entry;
      }
      // Skips the comma after the entry; the last entry has none.
      rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
    if (!kept.empty()) {
      text += "Route: " + kept + "\r\n";
    }
    return true;
  });
  text += "\r\n";
  text += parts.body;
  return text;
}

// The other headers gather in `rest` so that an absent header can still be placed before them all.
// The first match is rewritten under the long `name`; later ones stay.
std::string SetSipHeader(const SipTextParts& parts, std::string_view name, std::string_view compact,
                         std::string_view value) {
  std::string text(parts.start_line);
  text += "\r\n";
  bool done = false;
  std::string rest;
  ForEachHeader(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!done && (SameName(header, name) || SameName(header, compact))) {
      rest += std::string(name) + ": " + std::string(value) + "\r\n";
      done = true;
    } else {
      rest += line;
      rest += "\r\n";
    }
    return true;
  });
  if (!done) {
    text += std::string(name) + ": " + std::string(value) + "\r\n";
  }
  text += rest;
  text += "\r\n";
  text += parts.body;
  return text;
}

// The URI lies between the first and last space, e.g. INVITE sip:100@h SIP/2.0 gives sip:100@h. A
// start line with fewer than two spaces gives empty.
std::string_view SipRequestUri(const SipTextParts& parts) {
  if (parts.start_line.starts_with("SIP/")) {
    return {};
  }
  const std::size_t first = parts.start_line.find(' ');
  const std::size_t last = parts.start_line.rfind(' ');
  if (first == std::string_view::npos || last <= first) {
    return {};
  }
  return parts.start_line.substr(first + 1, last - first - 1);
}

// A response or a bad start line is only reassembled. `start_line` owns the text that the view in
// `changed` points to, so it must live until the message is built.
std::string SetSipRequestUri(const SipTextParts& parts, std::string_view uri) {
  const std::string_view old = SipRequestUri(parts);
  if (old.empty()) {
    return PrependSipHeaders(parts, "");
  }
  const std::size_t first = parts.start_line.find(' ');
  SipTextParts changed = parts;
  const std::string start_line = std::string(parts.start_line.substr(0, first + 1)) + std::string(uri) +
                                 std::string(parts.start_line.substr(first + 1 + old.size()));
  changed.start_line = start_line;
  return PrependSipHeaders(changed, "");
}

// Only Via, From, Call-ID, CSeq and To are copied, in request order. A To without a tag gets one
// made from the code, e.g. 486 gives ;tag=486tgw, so repeated answers with one code carry the same
// tag.
std::string SipAnswerTo(const SipTextParts& request, int code, std::string_view reason) {
  std::string text = "SIP/2.0 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
  ForEachHeader(request.headers, [&](std::string_view header, std::string_view line) {
    if (IsVia(header) || SameName(header, "From") || SameName(header, "f") || SameName(header, "Call-ID") ||
        SameName(header, "i") || SameName(header, "CSeq")) {
      text += line;
      text += "\r\n";
    } else if (SameName(header, "To") || SameName(header, "t")) {
      text += line;
      if (line.find(";tag=") == std::string_view::npos) {
        text += ";tag=" + std::to_string(code) + "tgw";
      }
      text += "\r\n";
    }
    return true;
  });
  text += "Content-Length: 0\r\n\r\n";
  return text;
}

// e.g. "A" <sip:a@h>;expires=60 gives sip:a@h, and an unclosed '<' gives empty.
std::string_view SipUriOf(std::string_view value) {
  const std::size_t open = value.find('<');
  if (open != std::string_view::npos) {
    const std::size_t close = value.find('>', open);
    return close == std::string_view::npos ? std::string_view{} : value.substr(open + 1, close - open - 1);
  }
  return Trim(value.substr(0, value.find(';')));
}

}  // namespace tellaro::service
