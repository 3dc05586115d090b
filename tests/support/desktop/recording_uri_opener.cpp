/*
 * Records only targets LaunchableUri accepts, storing the URI it returns rather than the target
 * passed in.
 */
#include "support/desktop/recording_uri_opener.h"

#include "platform/launchable_uri.h"

namespace tellaro::platform {

bool RecordingUriOpener::Open(std::string_view target) {
  std::optional<std::string> uri = LaunchableUri(target);
  if (!uri) return false;
  opened_.push_back(std::move(*uri));
  return true;
}

}  // namespace tellaro::platform
