/*
 * Copies the text, turning each opening brace or angle bracket into '(' and each closing one into
 * ')'.
 */
#include "ui/dialogs/settings/markup_safe.h"

namespace tellaro::dialogs {

std::string MarkupSafe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    if (c == '{' || c == '<') c = '(';
    else if (c == '}' || c == '>') c = ')';
  }
  return safe;
}

}  // namespace tellaro::dialogs
