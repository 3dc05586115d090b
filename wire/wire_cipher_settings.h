#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace tellaro::wire {

// Mode value that switches a transformation on; any other value leaves the
// traffic plain.
inline constexpr std::uint8_t kWireModeOn = 2;

// Each text field holds up to this many Unicode characters...
inline constexpr std::size_t kWireFieldCharacters = 31;
// ...and, whatever the characters, never more than this many UTF-8 bytes.
inline constexpr std::size_t kWireFieldBytes = kWireFieldCharacters * 4;

// A short text kept inline so that a whole snapshot is copied without
// allocating on the packet paths.
class WireField {
 public:
  // Stores the longest whole-character prefix of `text` that fits.
  void Assign(std::string_view text);
  void Clear();

  std::string_view View() const { return {bytes_.data(), size_}; }
  std::span<const std::uint8_t> Bytes() const;
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // True when `text` is short enough to be stored whole.
  static bool Fits(std::string_view text);

 private:
  std::array<char, kWireFieldBytes> bytes_{};
  std::size_t size_ = 0;
};

// One consistent copy of the settings, taken once per packet.
struct WireSnapshot {
  std::uint8_t sip_mode = 0;
  std::uint8_t rtp_mode = 0;
  WireField user;
  WireField key;  // secret: never log or show
  WireField call_id_text;

  bool WrapsSip() const { return sip_mode == kWireModeOn; }
  bool ScramblesRtp() const { return rtp_mode == kWireModeOn; }
  // The RTP scrambling byte: the first byte of the current Call-ID, 0 while
  // no dialog has been created.
  std::uint8_t ScrambleByte() const;
};

enum class WireAccountResult : std::uint8_t {
  kStored,
  kUserTooLong,  // user and key cleared: signalling is dropped until fixed
  kKeyTooLong,   // likewise
};

// The process's wire settings. Written by the account set-up and by dialog
// creation, read on every SIP datagram and RTP packet from the stack's
// threads; a small mutex keeps every read a consistent whole.
class WireCipherSettings {
 public:
  // Replaces modes, user and key together. A user or key longer than a field
  // is refused rather than cut: a shortened name or password would put a
  // wrong identity or cipher on the wire. The modes are stored either way
  // and the credentials are cleared, so no message leaves under the previous
  // account's name or key.
  WireAccountResult SetAccount(std::uint8_t sip_mode, std::uint8_t rtp_mode, std::string_view user,
                               std::string_view key);

  // Keeps the Call-ID of the dialog created last (its first characters).
  void SetCallId(std::string_view call_id);

  WireSnapshot Snapshot() const;

 private:
  mutable std::mutex mutex_;
  WireSnapshot state_;
};

// The one record the whole process shares; all zero (plain traffic) at start.
WireCipherSettings& ProcessWireSettings();

}  // namespace tellaro::wire
