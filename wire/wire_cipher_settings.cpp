#include "wire/wire_cipher_settings.h"

#include <algorithm>

#include "wire/utf8_fit.h"

namespace tellaro::wire {

void WireField::Assign(std::string_view text) {
  const std::string_view kept = Utf8Fit(text, kWireFieldCharacters, kWireFieldBytes);
  std::copy(kept.begin(), kept.end(), bytes_.begin());
  size_ = kept.size();
}

void WireField::Clear() {
  bytes_.fill(0);
  size_ = 0;
}

std::span<const std::uint8_t> WireField::Bytes() const {
  return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), size_};
}

bool WireField::Fits(std::string_view text) {
  return Utf8Fit(text, kWireFieldCharacters, kWireFieldBytes).size() == text.size();
}

std::uint8_t WireSnapshot::ScrambleByte() const { return call_id_text.Empty() ? 0 : call_id_text.Bytes()[0]; }

WireAccountResult WireCipherSettings::SetAccount(std::uint8_t sip_mode, std::uint8_t rtp_mode, std::string_view user,
                                                 std::string_view key) {
  WireAccountResult result = WireAccountResult::kStored;
  if (!WireField::Fits(user)) {
    result = WireAccountResult::kUserTooLong;
  } else if (!WireField::Fits(key)) {
    result = WireAccountResult::kKeyTooLong;
  }
  const std::lock_guard lock(mutex_);
  state_.sip_mode = sip_mode;
  state_.rtp_mode = rtp_mode;
  if (result == WireAccountResult::kStored) {
    state_.user.Assign(user);
    state_.key.Assign(key);
  } else {
    state_.user.Clear();
    state_.key.Clear();
  }
  return result;
}

void WireCipherSettings::SetCallId(std::string_view call_id) {
  const std::lock_guard lock(mutex_);
  state_.call_id_text.Assign(call_id);
}

WireSnapshot WireCipherSettings::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

WireCipherSettings& ProcessWireSettings() {
  static WireCipherSettings settings;
  return settings;
}

}  // namespace tellaro::wire
