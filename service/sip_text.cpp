#include "sip_text.h"

#include <strings.h>

namespace tellaro::service {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

template <typename Visit>
void for_each_header(std::string_view headers, Visit visit) {
  while (!headers.empty()) {
    const std::size_t end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && !visit(trim(line.substr(0, colon)), line)) {
      return;
    }
    if (end == std::string_view::npos) {
      return;
    }
    headers.remove_prefix(end + 2);
  }
}

// Length of the first comma-separated value of a header, commas inside <> or quotes not counted.
std::size_t first_value_length(std::string_view values) {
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

bool is_via(std::string_view header) { return same_name(header, "Via") || same_name(header, "v"); }

}  // namespace

std::optional<SipTextParts> split_sip_text(std::string_view text) {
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

std::string_view sip_header(const SipTextParts& parts, std::string_view name, std::string_view compact) {
  std::string_view value;
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (same_name(header, name) || same_name(header, compact)) {
      value = trim(line.substr(line.find(':') + 1));
      return false;
    }
    return true;
  });
  return value;
}

std::string replace_sip_body(const SipTextParts& parts, std::string_view body) {
  std::string text(parts.start_line);
  text += "\r\n";
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!same_name(header, "Content-Length") && !same_name(header, "l")) {
      text += line;
      text += "\r\n";
    }
    return true;
  });
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

std::string prepend_sip_headers(const SipTextParts& parts, std::string_view lines) {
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

std::string_view sip_top_via(const SipTextParts& parts) {
  std::string_view via;
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!is_via(header)) {
      return true;
    }
    const std::string_view values = line.substr(line.find(':') + 1);
    via = trim(values.substr(0, first_value_length(values)));
    return false;
  });
  return via;
}

std::string_view sip_via_branch(std::string_view via) {
  const std::size_t at = via.find(";branch=");
  if (at == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = via.substr(at + 8);
  return trim(rest.substr(0, rest.find_first_of(";, ")));
}

std::string remove_top_sip_via(const SipTextParts& parts) {
  std::string text(parts.start_line);
  text += "\r\n";
  bool removed = false;
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (removed || !is_via(header)) {
      text += line;
      text += "\r\n";
      return true;
    }
    removed = true;
    const std::string_view values = line.substr(line.find(':') + 1);
    const std::size_t end = first_value_length(values);
    if (end < values.size()) {
      text += std::string(header) + ": " + std::string(trim(values.substr(end + 1))) + "\r\n";
    }
    return true;
  });
  text += "\r\n";
  text += parts.body;
  return text;
}

std::string remove_sip_routes(const SipTextParts& parts, const std::function<bool(std::string_view)>& drop) {
  std::string text(parts.start_line);
  text += "\r\n";
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!same_name(header, "Route")) {
      text += line;
      text += "\r\n";
      return true;
    }
    std::string kept;
    std::string_view rest = line.substr(line.find(':') + 1);
    while (!rest.empty()) {
      const std::size_t end = first_value_length(rest);
      const std::string_view entry = trim(rest.substr(0, end));
      if (!entry.empty() && !drop(entry)) {
        kept += kept.empty() ? "" : ", ";
        kept += entry;
      }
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

std::string set_sip_header(const SipTextParts& parts, std::string_view name, std::string_view compact,
                           std::string_view value) {
  std::string text(parts.start_line);
  text += "\r\n";
  bool done = false;
  std::string rest;
  for_each_header(parts.headers, [&](std::string_view header, std::string_view line) {
    if (!done && (same_name(header, name) || same_name(header, compact))) {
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

std::string_view sip_request_uri(const SipTextParts& parts) {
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

std::string set_sip_request_uri(const SipTextParts& parts, std::string_view uri) {
  const std::string_view old = sip_request_uri(parts);
  if (old.empty()) {
    return prepend_sip_headers(parts, "");
  }
  const std::size_t first = parts.start_line.find(' ');
  SipTextParts changed = parts;
  const std::string start_line = std::string(parts.start_line.substr(0, first + 1)) + std::string(uri) +
                                 std::string(parts.start_line.substr(first + 1 + old.size()));
  changed.start_line = start_line;
  return prepend_sip_headers(changed, "");
}

std::string sip_answer_to(const SipTextParts& request, int code, std::string_view reason) {
  std::string text = "SIP/2.0 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
  for_each_header(request.headers, [&](std::string_view header, std::string_view line) {
    if (is_via(header) || same_name(header, "From") || same_name(header, "f") || same_name(header, "Call-ID") ||
        same_name(header, "i") || same_name(header, "CSeq")) {
      text += line;
      text += "\r\n";
    } else if (same_name(header, "To") || same_name(header, "t")) {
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

std::string_view sip_uri_of(std::string_view value) {
  const std::size_t open = value.find('<');
  if (open != std::string_view::npos) {
    const std::size_t close = value.find('>', open);
    return close == std::string_view::npos ? std::string_view{} : value.substr(open + 1, close - open - 1);
  }
  return trim(value.substr(0, value.find(';')));
}

}  // namespace tellaro::service
