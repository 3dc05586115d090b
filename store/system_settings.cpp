/*
 * Loads the single row of table system into a SystemSettings, with fallbacks for unset values, and
 * saves one back by replacing the whole row inside a transaction. Settings holds the process-wide
 * copy.
 */
#include "store/system_settings.h"

#include "text/utf8.h"

namespace tellaro {
namespace {

// Used when the stored codec is empty or absent.
constexpr char kDefaultCodecOrder[] = "G729|PCMA|PCMU";

// Booleans are stored as "1" and "0"; LoadSettings reads them back with Number, where any nonzero
// value is true.
std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

SystemSettings LoadSettings(ConfigDatabase& db, const std::string& recording_fallback) {
  SystemSettings s;
  // With limit 1 the callback runs at most once, and a missing table only makes the query fail,
  // leaving every field zero or empty.
  db.Query("select * from system limit 1", {}, [&s](const SqlRow& row) {
    s.local_sip_port = static_cast<std::uint16_t>(row.Number("local_sip_port"));
    s.local_rtp_port_start = static_cast<std::uint16_t>(row.Number("local_rtp_port_start"));
    s.snd_tx_level = static_cast<std::uint8_t>(row.Number("snd_tx_level"));
    s.snd_rx_level = static_cast<std::uint8_t>(row.Number("snd_rx_level"));
    s.log_level = static_cast<std::uint8_t>(row.Number("log_level"));
    s.rcd_path = text::Utf8Truncate(row.TextOr("rcd_path"), kRcdPathChars);
    s.microphone_dev = text::Utf8Truncate(row.TextOr("microphone_dev"), kDeviceNameChars);
    s.speaker_dev = text::Utf8Truncate(row.TextOr("speaker_dev"), kDeviceNameChars);
    s.stun_srv = text::Utf8Truncate(row.TextOr("stun_srv"), kStunServerChars);
    if (auto codec = row.Text("codec")) s.codec = text::Utf8Truncate(*codec, kCodecChars);
    s.rtp_red = row.Number("rtp_red") != 0;
    s.first_run = row.Number("first_run") != 0;
    s.autostart = row.Number("autostart") != 0;
    s.hidestart = row.Number("hidestart") != 0;
  });
  // Zero means unset: a stored or missing port 0 becomes 8060. log_level has no fallback and stays
  // 0.
  if (s.local_sip_port == 0) s.local_sip_port = 8060;
  if (s.local_rtp_port_start == 0) s.local_rtp_port_start = 20000;
  if (s.snd_tx_level == 0) s.snd_tx_level = 30;
  if (s.snd_rx_level == 0) s.snd_rx_level = 30;
  if (s.codec.empty()) s.codec = kDefaultCodecOrder;
  if (s.rcd_path.empty()) s.rcd_path = recording_fallback;
  return s;
}

bool SaveSettings(ConfigDatabase& db, const SystemSettings& s) {
  // The Exec calls inside run on this thread while Transaction holds the recursive mutex; if the
  // insert fails, the delete is rolled back.
  return db.Transaction([&db, &s] {
    // Every value is stored as text, numbers too; the columns' affinity turns
    // numeric text back into numbers.
    return db.Exec("delete from system") &&
           db.Exec(
               "insert into system(local_sip_port,local_rtp_port_start,snd_tx_level,snd_rx_level,"
               "log_level,microphone_dev,speaker_dev,rtp_red,first_run,rcd_path,autostart,hidestart,"
               "stun_srv,codec) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               {std::to_string(s.local_sip_port), std::to_string(s.local_rtp_port_start),
                std::to_string(s.snd_tx_level), std::to_string(s.snd_rx_level), std::to_string(s.log_level),
                s.microphone_dev, s.speaker_dev, Flag(s.rtp_red), Flag(s.first_run), s.rcd_path, Flag(s.autostart),
                Flag(s.hidestart), s.stun_srv, s.codec});
  });
}

SystemSettings& Settings() {
  static SystemSettings settings;
  return settings;
}

}  // namespace tellaro
