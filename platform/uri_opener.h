#pragma once

#include <string_view>

namespace tellaro::platform {

// Opens a web page or a folder with the desktop's default handler.
class UriOpener {
 public:
  virtual ~UriOpener() = default;
  // `target` is an http, https or file URI, or an absolute local path (a folder
  // or a file). Other schemes are refused. Returns false when nothing was
  // launched.
  virtual bool Open(std::string_view target) = 0;
};

}  // namespace tellaro::platform
