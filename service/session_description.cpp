/*
 * Reads and writes the few parts of SDP the service uses. ParseAudio scans the text with LinesOf
 * and WordsOf. From the first audio m= section it keeps the port, the payload types with their
 * rtpmap and fmtp values, the RTCP port and the connection address. AnswerFormats chooses from
 * parsed formats, BuildDescription writes a full description from a format list, and
 * ReaddressAudio rewrites the addresses and audio port of an existing description.
 */
#include "session_description.h"

#include <charconv>

namespace tellaro::service {
namespace {

// Accepts CRLF or bare LF endings. Text ending in a newline gives no empty last line, but empty
// lines inside the text are kept. The views point into `text`.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits at runs of spaces only, so it never yields an empty word; tabs stay inside words.
std::vector<std::string_view> WordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      break;
    }
    text.remove_prefix(start);
    const std::size_t end = text.find(' ');
    words.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return words;
}

// Only a whole number that fits `Number` counts: "80x", an empty text or 70000 as uint16_t all
// give nothing.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "IN IP4 <address>" of a c= line.
std::optional<std::string> ConnectionAddress(std::string_view value) {
  const auto words = WordsOf(value);
  if (words.size() < 3 || words[0] != "IN" || (words[1] != "IP4" && words[1] != "IP6")) {
    return std::nullopt;
  }
  return std::string(words[2]);
}

// "<pt> <text>" of an a=rtpmap: or a=fmtp: line.
std::optional<std::pair<int, std::string>> AttributeOf(std::string_view value) {
  // Splits at the first space only, e.g. "101 0-15" gives 101 and "0-15". Without a space the
  // caller ignores the line.
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const auto pt = NumberOf<int>(value.substr(0, space));
  if (!pt) {
    return std::nullopt;
  }
  return std::pair{*pt, std::string(value.substr(space + 1))};
}

}  // namespace

// seen_audio ends the scan at the next m= line, so only the first audio stream counts. c= lines
// outside it become the session address, which serves as the fallback.
std::optional<AudioDescription> ParseAudio(std::string_view sdp) {
  AudioDescription audio;
  std::string session_address;
  bool in_audio = false;
  bool seen_audio = false;
  for (const std::string_view line : LinesOf(sdp)) {
    if (line.starts_with("m=")) {
      if (seen_audio) {
        break;
      }
      const auto words = WordsOf(line.substr(2));
      // A line with no payload type after the port and protocol is skipped like a non-audio one. A
      // port such as "4000/2" rejects the whole description.
      if (words.size() < 4 || words[0] != "audio") {
        continue;
      }
      const auto port = NumberOf<std::uint16_t>(words[1]);
      if (!port) {
        return std::nullopt;
      }
      audio.port = *port;
      // e.g. "audio 4000 RTP/AVP 0 8 101" gives three formats with empty rtpmap and fmtp. Any type
      // outside 0..127 rejects the description.
      for (std::size_t i = 3; i < words.size(); ++i) {
        const auto pt = NumberOf<int>(words[i]);
        if (!pt || *pt < 0 || *pt > 127) {
          return std::nullopt;
        }
        audio.formats.push_back({*pt, {}, {}});
      }
      in_audio = true;
      seen_audio = true;
    } else if (line.starts_with("c=")) {
      const auto address = ConnectionAddress(line.substr(2));
      if (!address) {
        return std::nullopt;
      }
      (in_audio ? audio.address : session_address) = *address;
    } else if (in_audio && line.starts_with("a=rtcp:")) {
      // Only the first word is the port; an address after it is ignored.
      const auto words = WordsOf(line.substr(7));
      const auto port = words.empty() ? std::nullopt : NumberOf<std::uint16_t>(words[0]);
      if (!port) {
        return std::nullopt;
      }
      audio.rtcp_port = *port;
    } else if (in_audio && (line.starts_with("a=rtpmap:") || line.starts_with("a=fmtp:"))) {
      // 9 and 7 are the prefix lengths. A malformed attribute, or one for a type not on the m=
      // line, is dropped. A later line for the same type overwrites an earlier one.
      const bool rtpmap = line.starts_with("a=rtpmap:");
      const auto attribute = AttributeOf(line.substr(rtpmap ? 9 : 7));
      if (!attribute) {
        continue;
      }
      for (PayloadFormat& format : audio.formats) {
        if (format.payload_type == attribute->first) {
          (rtpmap ? format.rtpmap : format.fmtp) = attribute->second;
        }
      }
    }
  }
  if (!seen_audio) {
    return std::nullopt;
  }
  if (audio.address.empty()) {
    audio.address = session_address;
  }
  if (audio.address.empty()) {
    return std::nullopt;
  }
  return audio;
}

// Payload types go on the m= line in the given order. The a= lines are written only for non-empty
// rtpmap or fmtp values, so a static type may have none.
std::string BuildDescription(const std::string& address, std::uint16_t port,
                             const std::vector<PayloadFormat>& formats) {
  std::string sdp = "v=0\r\no=tellaro-service 1 1 IN IP4 " + address + "\r\ns=tellaro-service\r\nc=IN IP4 " + address +
                    "\r\nt=0 0\r\nm=audio " + std::to_string(port) + " RTP/AVP";
  for (const PayloadFormat& format : formats) {
    sdp += ' ' + std::to_string(format.payload_type);
  }
  sdp += "\r\n";
  for (const PayloadFormat& format : formats) {
    if (!format.rtpmap.empty()) {
      sdp += "a=rtpmap:" + std::to_string(format.payload_type) + ' ' + format.rtpmap + "\r\n";
    }
    if (!format.fmtp.empty()) {
      sdp += "a=fmtp:" + std::to_string(format.payload_type) + ' ' + format.fmtp + "\r\n";
    }
  }
  sdp += "a=ptime:20\r\na=sendrecv\r\n";
  return sdp;
}

// Keeps at most two formats: the first acceptable non-event one, then the first telephone event.
// Events are recognised by their rtpmap only. e.g. an offer of 9, 8, 101 (telephone-event) gives 8
// and 101 with g711_only, and 9 and 101 without it.
std::vector<PayloadFormat> AnswerFormats(const std::vector<PayloadFormat>& offered, bool g711_only) {
  const auto is_event = [](const PayloadFormat& format) { return format.rtpmap.rfind("telephone-event/", 0) == 0; };
  std::vector<PayloadFormat> answer;
  for (const PayloadFormat& format : offered) {
    if (!is_event(format) && (!g711_only || format.payload_type == 0 || format.payload_type == 8)) {
      answer.push_back(format);
      break;
    }
  }
  // Events alone are never answered.
  if (answer.empty()) {
    return answer;
  }
  for (const PayloadFormat& format : offered) {
    if (is_event(format)) {
      answer.push_back(format);
      break;
    }
  }
  return answer;
}

std::vector<PayloadFormat> DefaultFormats() {
  return {{0, "PCMU/8000", {}}, {8, "PCMA/8000", {}}, {101, "telephone-event/8000", "0-15"}};
}

// Output always uses CRLF. Empty lines and a=rtcp: lines are dropped, and c= lines with at least
// three words are replaced. e.g. "m=audio 4000 RTP/AVP 0 101" with port 5004 becomes "m=audio 5004
// RTP/AVP 0 101".
std::optional<std::string> ReaddressAudio(std::string_view sdp, const std::string& address, std::uint16_t port) {
  std::string out;
  bool port_done = false;
  for (const std::string_view line : LinesOf(sdp)) {
    if (line.empty() || line.starts_with("a=rtcp:")) {
      continue;
    }
    if (line.starts_with("c=")) {
      const auto words = WordsOf(line.substr(2));
      if (words.size() >= 3) {
        out += "c=IN IP4 " + address + "\r\n";
        continue;
      }
    } else if (!port_done && line.starts_with("m=audio ")) {
      const auto words = WordsOf(line.substr(2));
      if (words.size() >= 2) {
        out += "m=audio " + std::to_string(port);
        for (std::size_t i = 2; i < words.size(); ++i) {
          out += ' ';
          out += words[i];
        }
        out += "\r\n";
        port_done = true;
        continue;
      }
    }
    out += line;
    out += "\r\n";
  }
  if (!port_done) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tellaro::service
