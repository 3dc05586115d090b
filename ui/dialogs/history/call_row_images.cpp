/*
 * Chooses the background-image attribute strings for history rows and formats their durations.
 * Each string names a file and a dest rectangle. Collapsed rows use 16-pixel direction icons and
 * expanded rows use 32-pixel ones. ToggledDirectionIcon finds the direction again from the string
 * a row shows now.
 */
#include "ui/dialogs/history/call_row_images.h"

#include <algorithm>
#include <cstdio>

#include "store/call_history.h"

namespace tellaro::dialogs {
namespace {

constexpr int kOutgoing = static_cast<int>(CallType::kOutgoing);
constexpr int kIncoming = static_cast<int>(CallType::kIncoming);

std::string Icon(bool incoming, bool expanded) {
  if (expanded) return incoming ? "file='callin.png' dest='0,0,32,32'" : "file='callout.png' dest='0,0,32,32'";
  return incoming ? "file='in.png' dest='0,0,16,16'" : "file='out.png' dest='0,0,16,16'";
}

// Result icons are drawn at x 160..176 on the number label.
std::string ResultFile(std::string_view file) { return "file='" + std::string(file) + "' dest='160,0,176,16'"; }

}  // namespace

std::string DirectionIcon(int type, bool expanded) {
  if (type != kOutgoing && type != kIncoming) return {};
  return Icon(type == kIncoming, expanded);
}

std::string ToggledDirectionIcon(std::string_view current, bool expanded) {
  if (current.empty()) return {};
  // The whole attribute string is searched, and the outgoing strings ("out.png", "callout.png")
  // contain no "in".
  return Icon(current.find("in") != std::string_view::npos, expanded);
}

// Incoming calls are answered when connected and missed otherwise. Outgoing calls show answered,
// missed for ringing, tone for early media and failed for anything else.
std::string ResultIcon(int type, int answered) {
  const bool connected = answered == static_cast<int>(CallAnswered::kConnected);
  if (type == kIncoming) return ResultFile(connected ? "call_answered.png" : "call_missed.png");
  if (type != kOutgoing) return {};
  if (connected) return ResultFile("call_answered.png");
  if (answered == static_cast<int>(CallAnswered::kRinging)) return ResultFile("call_missed.png");
  if (answered == static_cast<int>(CallAnswered::kEarlyMedia)) return ResultFile("call_tone.png");
  return ResultFile("call_failed.png");
}

std::string FormatCallDuration(std::int64_t seconds) {
  // Negative seconds count as 0. Hours do not wrap: 3725 gives "01:02:05" and 360000 gives
  // "100:00:00".
  const std::int64_t total = std::max<std::int64_t>(seconds, 0);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return text;
}

}  // namespace tellaro::dialogs
