// Feeds arbitrary datagrams to the SIP unwrapper, in a separate output buffer
// and in place, with the first input byte choosing the output room and key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/sip_wrap.h"

namespace {

const tellaro::wire::WireSnapshot& Settings(bool with_key) {
  static const tellaro::wire::WireSnapshot keyed = [] {
    tellaro::wire::WireCipherSettings settings;
    settings.SetAccount(tellaro::wire::kWireModeOn, tellaro::wire::kWireModeOn, "1001", "s3cret");
    return settings.Snapshot();
  }();
  static const tellaro::wire::WireSnapshot keyless = [] {
    tellaro::wire::WireCipherSettings settings;
    settings.SetAccount(tellaro::wire::kWireModeOn, tellaro::wire::kWireModeOn, "1001", "");
    return settings.Snapshot();
  }();
  return with_key ? keyed : keyless;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t control = data[0];
  const std::span<const std::uint8_t> datagram(data + 1, size - 1);
  const auto& settings = Settings((control & 0x80U) == 0);

  // Output room from nothing up to the whole datagram, so short buffers are hit.
  const std::size_t room = datagram.size() * (control & 0x7FU) / 0x7FU;
  std::vector<std::uint8_t> out(room);
  const auto separate = tellaro::wire::UnwrapSip(settings, datagram, out);
  if (separate.action == tellaro::wire::WireAction::kTransformed && separate.size > out.size()) {
    __builtin_trap();
  }

  std::vector<std::uint8_t> in_place(datagram.begin(), datagram.end());
  const auto same = tellaro::wire::UnwrapSip(settings, in_place, in_place);
  if (same.action == tellaro::wire::WireAction::kTransformed) {
    // Unwrapping in place must agree with unwrapping into a fresh buffer.
    std::vector<std::uint8_t> fresh(datagram.size());
    const auto reference = tellaro::wire::UnwrapSip(settings, datagram, fresh);
    if (!(reference == same) || !std::equal(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(same.size),
                                            in_place.begin())) {
      __builtin_trap();
    }
  }
  return 0;
}
