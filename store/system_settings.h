#pragma once

#include <cstdint>
#include <string>

#include "store/config_db.h"

namespace tellaro {

// The one row of table `system`, in memory. Dialogs and sliders change it
// during a run; it reaches the file only when the user quits.
struct SystemSettings {
  std::uint16_t local_sip_port = 0;
  std::uint16_t local_rtp_port_start = 0;
  // Named from the bridge's side of the sound port: it transmits to the
  // speaker and receives from the microphone. 1..100.
  std::uint8_t snd_tx_level = 0;  // speaker
  std::uint8_t snd_rx_level = 0;  // microphone
  std::uint8_t log_level = 0;
  std::string rcd_path;
  std::string microphone_dev;
  std::string speaker_dev;
  std::string codec;
  bool rtp_red = false;
  bool first_run = false;
  bool autostart = false;
  bool hidestart = false;
  std::string stun_srv;
};

// Character limits of the text fields (their stored sizes less the terminator).
inline constexpr std::size_t kRcdPathChars = 259;
inline constexpr std::size_t kDeviceNameChars = 63;
inline constexpr std::size_t kCodecChars = 127;
inline constexpr std::size_t kStunServerChars = 31;

// Reads the first row of `system` and applies the fallbacks; a missing table,
// row or column leaves the field at its fallback. `recording_fallback` is the
// folder used when none is stored.
SystemSettings LoadSettings(ConfigDatabase& db, const std::string& recording_fallback);

// Replaces the row of `system` with `settings` in one transaction, so a failed
// write leaves the previous row in place. Returns false when nothing was saved.
bool SaveSettings(ConfigDatabase& db, const SystemSettings& settings);

// The process-wide record.
SystemSettings& Settings();

}  // namespace tellaro
