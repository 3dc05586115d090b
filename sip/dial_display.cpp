#include "sip/dial_display.h"

#include "text/utf8.h"

namespace tellaro::sip {
namespace {

constexpr std::size_t kDialNumberChars = 30;

}  // namespace

DialDisplay::DialDisplay(PhoneObserver& observer) : observer_(observer) {}

void DialDisplay::Set(std::string_view text) {
  text_ = text;
  observer_.DialTextChanged(text_);
}

bool DialDisplay::AppendDigit(char digit) {
  // A digit past the longest number is dropped, so the number typed so far
  // stays on screen instead of an empty display.
  if (text::Utf8Length(text_) + 1 > kDialNumberChars) return false;
  Set(text_ + digit);
  return true;
}

bool DialDisplay::Backspace() {
  if (text_.empty()) return false;
  Set(text::Utf8Truncate(text_, text::Utf8Length(text_) - 1));
  return true;
}

void DialDisplay::Clear() { Set(""); }

}  // namespace tellaro::sip
