/*
 * Turns markup text into plain visible text plus style spans, links and inline objects. One Parser
 * walks the source once, applying each recognised brace or angle tag to a running style and
 * appending the text between tags as spans, which merge when their styles match. A link remembers
 * where it began and takes its visible text when it closes. StripMarkup reuses the parse and cuts
 * out the placeholder characters that inline objects leave in the text.
 */
#include "ui/kit/markup.h"

#include <algorithm>

#include "ui/kit/attribute_values.h"

namespace tellaro::kit {
namespace {

// This is the placeholder for an image or space, three bytes in UTF-8; StripMarkup skips exactly
// this many bytes per inline.
constexpr std::string_view kObject = "\xEF\xBF\xBC";  // U+FFFC

// Bold, italic and underline are counters, so {b}{b}x{/b}y keeps y bold until a second {/b}. Fonts
// and colours are stacks whose innermost entry wins.
struct Style {
  int bold = 0;
  int italic = 0;
  int underline = 0;
  int link = -1;  // index of the open link
  std::vector<int> fonts;
  std::vector<std::uint32_t> colors;
};

class Parser {
 public:
  MarkupText Run(std::string_view source, std::size_t plain_from) {
    // Tags are looked for only in this prefix; a plain_from past the end clamps to the whole
    // source.
    const std::string_view s = source.substr(0, std::min(plain_from, source.size()));
    std::size_t i = 0;
    while (i < s.size()) {
      char open = s[i];
      if (open == '{' || open == '<') {
        // If there is no close or the tag is not recognised, the text from this bracket up to the
        // next bracket is shown as typed. For example, "a{zz}b" yields "a{zz}b".
        std::size_t end = NextClose(s, open == '{' ? '}' : '>', i + 1);
        if (end != std::string_view::npos && Tag(s.substr(i + 1, end - i - 1))) {
          i = end + 1;
          continue;
        }
      }
      std::size_t next = s.find_first_of("{<", i + 1);
      if (next == std::string_view::npos) next = s.size();
      Append(s.substr(i, next - i));
      i = next;
    }
    // Everything from plain_from on is appended in one chunk with whatever style is still open.
    if (s.size() < source.size()) Append(source.substr(s.size()));
    // A link left open at the end still gets its visible text.
    CloseLink();
    return std::move(out_);
  }

 private:
  // The first `close` ('}' or '>') at or after `from`. The last answer stays
  // good while it lies ahead (or was "none"), so text full of unclosed braces
  // is scanned once rather than once per brace.
  std::size_t NextClose(std::string_view s, char close, std::size_t from) {
    std::size_t& cached = close_[close == '}' ? 0 : 1];
    // A search runs only when none has run yet or the cached hit lies behind `from`. A "none"
    // answer stays final, because later searches only start further on.
    if (cached != std::string_view::npos && (cached == kUnknown || cached < from)) cached = s.find(close, from);
    return cached;
  }

  void Append(std::string_view chunk) {
    if (chunk.empty()) return;
    MarkupText::Span span;
    span.begin = out_.text.size();
    out_.text.append(chunk);
    span.end = out_.text.size();
    span.bold = style_.bold > 0;
    span.italic = style_.italic > 0;
    span.underline = style_.underline > 0;
    span.link = style_.link;
    span.font = style_.fonts.empty() ? -1 : style_.fonts.back();
    span.color = style_.colors.empty() ? 0 : style_.colors.back();
    // A chunk that directly follows a span with identical style extends that span instead of
    // adding a new one.
    if (!out_.spans.empty()) {
      MarkupText::Span& last = out_.spans.back();
      if (last.end == span.begin && last.bold == span.bold && last.italic == span.italic &&
          last.underline == span.underline && last.link == span.link && last.font == span.font &&
          last.color == span.color) {
        last.end = span.end;
        return;
      }
    }
    out_.spans.push_back(span);
  }

  void AddInline(std::string image, int space) {
    // The offset is taken before the placeholder is appended, so it points at the placeholder
    // itself.
    out_.inlines.push_back({out_.text.size(), std::move(image), space});
    Append(kObject);
  }

  void OpenLink(std::string_view target) {
    // Opening a link closes any link still open, so links never nest.
    CloseLink();
    style_.link = static_cast<int>(out_.links.size());
    out_.links.push_back({std::string(target), {}});
    link_begin_ = out_.text.size();
  }

  void CloseLink() {
    if (style_.link < 0) return;
    // The link text is everything appended since the link opened, placeholders included.
    out_.links[static_cast<std::size_t>(style_.link)].text = out_.text.substr(link_begin_);
    style_.link = -1;
  }

  // Extra closing tags are ignored rather than driving a depth negative.
  static void Pop(int& depth) {
    if (depth > 0) --depth;
  }

  // Applies one tag; false when it is not markup (then it is shown as text).
  bool Tag(std::string_view tag) {
    // An empty tag, or one longer than 512 bytes, is treated as text.
    if (tag.empty() || tag.size() > 512) return false;
    std::string_view name = tag;
    std::string_view arg;
    // The name is the text before the first space; the argument is what follows, with leading
    // spaces trimmed.
    if (std::size_t blank = tag.find(' '); blank != std::string_view::npos) {
      name = tag.substr(0, blank);
      arg = tag.substr(blank + 1);
      while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
    }
    // Order matters: "b" and "i" with an argument are not style tags, and "i" with an argument
    // falls through to the image branch below.
    if (name == "b" && arg.empty()) ++style_.bold;
    else if (name == "/b") Pop(style_.bold);
    else if (name == "i" && arg.empty()) ++style_.italic;
    else if (name == "/i") Pop(style_.italic);
    else if (name == "u") ++style_.underline;
    else if (name == "/u") Pop(style_.underline);
    else if (name == "a") OpenLink(arg);
    else if (name == "/a") CloseLink();
    else if (name == "n" && arg.empty()) Append("\n");
    else if (name == "p") Append("\n");
    else if (name == "/p") Append("\n");
    else if (name == "f" && !arg.empty()) style_.fonts.push_back(ParseInt(arg, -1));
    else if (name == "/f") {
      if (!style_.fonts.empty()) style_.fonts.pop_back();
    } else if (name == "c" && !arg.empty()) style_.colors.push_back(ParseColor(arg));
    else if (name == "/c") {
      if (!style_.colors.empty()) style_.colors.pop_back();
    } else if (name == "x" && !arg.empty()) AddInline({}, std::max(0, std::min(ParseInt(arg), 4096)));
    else if (name == "i") {
      // "{i file}" or "{i file n}": the first word names the image unless the
      // argument is a full image reference (file='...').
      if (arg.find('=') != std::string_view::npos) AddInline(std::string(arg), 0);
      else AddInline(std::string(arg.substr(0, arg.find(' '))), 0);
    } else {
      return false;
    }
    return true;
  }

  // This marks that no search has run yet, kept apart from npos, which means no close exists.
  static constexpr std::size_t kUnknown = std::string_view::npos - 1;

  MarkupText out_;
  Style style_;
  // One cache each for '}' and '>'.
  std::size_t close_[2] = {kUnknown, kUnknown};
  std::size_t link_begin_ = 0;
};

}  // namespace

// A fresh Parser for each call keeps style and caches from carrying over between texts.
MarkupText ParseMarkup(std::string_view source, std::size_t plain_from) { return Parser().Run(source, plain_from); }

std::string StripMarkup(std::string_view source) {
  MarkupText m = ParseMarkup(source);
  std::string out;
  std::size_t pos = 0;
  for (const MarkupText::Inline& in : m.inlines) {
    // Copies the text that lies between placeholders, then resumes just past each one.
    out.append(m.text, pos, in.offset - pos);
    pos = in.offset + kObject.size();
  }
  out.append(m.text, pos, std::string::npos);
  return out;
}

}  // namespace tellaro::kit
