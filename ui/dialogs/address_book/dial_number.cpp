/*
 * Keeps what follows the first '}', so "{i num_out.png}0123" gives "0123".
 */
#include "ui/dialogs/address_book/dial_number.h"

namespace tellaro::dialogs {

std::string NumberAfterIcon(std::string_view label_text) {
  const std::size_t brace = label_text.find('}');
  return std::string(brace == std::string_view::npos ? label_text : label_text.substr(brace + 1));
}

}  // namespace tellaro::dialogs
