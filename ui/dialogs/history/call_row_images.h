#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tellaro::dialogs {

// Background image of a history row's name label by the call's direction
// (empty for an unknown direction); the expanded row shows the large icon.
std::string DirectionIcon(int type, bool expanded);

// The same icon for a row being expanded or collapsed, told from the icon it
// shows now ("in" in the name means an incoming call).
std::string ToggledDirectionIcon(std::string_view current, bool expanded);

// Background image of a history row's number label: how the call ended.
std::string ResultIcon(int type, int answered);

// "hh:mm:ss" of a call's connected time.
std::string FormatCallDuration(std::int64_t seconds);

}  // namespace tellaro::dialogs
