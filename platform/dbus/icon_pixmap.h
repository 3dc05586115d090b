#pragma once

#include <glib.h>

#include <string_view>

namespace tellaro::platform {

// Decodes a PNG into the a(iiay) icon-pixmap form of the StatusNotifierItem
// protocol (ARGB32 in network byte order). Returns a new floating variant, or
// nullptr when the bytes are not a decodable image.
GVariant* PngToIconPixmap(std::string_view png);

}  // namespace tellaro::platform
