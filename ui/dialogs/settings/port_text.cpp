#include "ui/dialogs/settings/port_text.h"

namespace tellaro::dialogs {

std::uint16_t PortFromText(std::string_view text, std::uint16_t fallback) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic wraps, so only the low 16 bits of any length of
  // digits survive, as the stored field keeps them.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = 0u - value;
  const auto port = static_cast<std::uint16_t>(value & 0xFFFFu);
  return port == 0 ? fallback : port;
}

}  // namespace tellaro::dialogs
