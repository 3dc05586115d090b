#pragma once

#include "platform/uri_opener.h"

namespace tellaro::platform {

// Opens targets with g_app_info_launch_default_for_uri, using the default
// display's launch context when GTK is initialised.
class GioUriOpener final : public UriOpener {
 public:
  bool Open(std::string_view target) override;
};

}  // namespace tellaro::platform
