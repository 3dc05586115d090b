#include "wire/rc4.h"

#include <nettle/arcfour.h>

#include <algorithm>

namespace tellaro::wire {

bool Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  if (key.empty()) {
    return false;
  }
  arcfour_ctx context;
  arcfour_set_key(&context, std::min(key.size(), kRc4MaxKeyBytes), key.data());
  arcfour_crypt(&context, data.size(), data.data(), data.data());
  return true;
}

}  // namespace tellaro::wire
