#pragma once

#include "platform/work_area.h"

namespace tellaro::platform {

// Work areas from GDK's monitors. Requires gtk_init() first; with no display
// both queries return an empty rectangle.
class GdkWorkArea final : public WorkAreaService {
 public:
  ScreenRect AtPoint(int x, int y) override;
  ScreenRect OfWindow(void* native_window) override;
};

}  // namespace tellaro::platform
