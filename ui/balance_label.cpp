/*
 * Returns nothing for exactly the text "0.00" and otherwise fills the skin pattern, so "0" or
 * "0.000" still produce a label.
 */
#include "ui/balance_label.h"

#include "ui/skin_text_format.h"

namespace tellaro::ui {

std::optional<std::string> BalanceLabel(const std::string& balance_text, std::string_view pattern) {
  if (balance_text == "0.00") return std::nullopt;
  return FormatSkinText(pattern, balance_text);
}

}  // namespace tellaro::ui
