#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::kit {

// Text with inline markup, as labels and buttons show it when showhtml is on:
// {b}..{/b} bold, {i}..{/i} italic, {u}..{/u} underline, {a}..{/a} or
// {a target}..{/a} link (an unclosed link ends at the next {a} or the end),
// {f n}..{/f} font n of the window, {c #AARRGGBB}..{/c} colour, {i file} image,
// {x n} n pixels of space, {n} line break. The same tags may be written with
// angle brackets (<i file>), as combo box items do. Unknown tags stay text.
struct MarkupText {
  struct Span {
    std::size_t begin = 0;  // byte range in `text`
    std::size_t end = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int link = -1;            // index into `links`, -1 outside a link
    int font = -1;           // -1: the control's font
    std::uint32_t color = 0;  // 0: the control's text colour
  };
  struct Inline {
    std::size_t offset = 0;  // byte offset of its placeholder character
    std::string image;       // image reference, or empty for a space
    int space = 0;           // width of a space in pixels
  };
  struct Link {
    std::string target;  // the argument of {a target}; empty for a bare {a}
    std::string text;    // the link's visible text
  };
  std::string text;  // visible text; U+FFFC stands for each inline object
  std::vector<Span> spans;
  std::vector<Link> links;
  std::vector<Inline> inlines;
};

// Bytes of `source` from `plain_from` on are taken as typed, never as tags: a
// value from outside after markup of the skin's own (an icon before a number).
MarkupText ParseMarkup(std::string_view source, std::size_t plain_from = std::string_view::npos);
// The text without markup (images and spaces dropped).
std::string StripMarkup(std::string_view source);

}  // namespace tellaro::kit
