#pragma once

#include <string>
#include <vector>

#include "platform/uri_opener.h"

namespace tellaro::platform {

// Opens nothing: records the URI that would have been launched. Refuses the
// same targets as the desktop opener.
class RecordingUriOpener final : public UriOpener {
 public:
  bool Open(std::string_view target) override;
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

}  // namespace tellaro::platform
