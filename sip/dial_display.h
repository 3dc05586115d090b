#pragma once

#include <string>
#include <string_view>

#include "sip/phone_events.h"

namespace tellaro::sip {

// The text of the dial display: the number being typed, or the caller's.
// The user-interface thread alone reads and changes it; the observer hears
// of every change.
class DialDisplay {
 public:
  explicit DialDisplay(PhoneObserver& observer);

  const std::string& Text() const { return text_; }
  void Set(std::string_view text);
  // False when the text already holds the longest number.
  bool AppendDigit(char digit);
  // False when there was nothing to take away.
  bool Backspace();
  void Clear();

 private:
  PhoneObserver& observer_;
  std::string text_;
};

}  // namespace tellaro::sip
