#pragma once

#include "platform/screen_rect.h"

namespace tellaro::platform {

// The usable part of a monitor: its area less panels and docks.
class WorkAreaService {
 public:
  virtual ~WorkAreaService() = default;
  // Work area of the monitor holding the screen point; the primary monitor's
  // when the point lies on none.
  virtual ScreenRect AtPoint(int x, int y) = 0;
  // Work area of the monitor showing most of `native_window` (a GtkWindow*);
  // the primary monitor's when the window is on none or not realised.
  virtual ScreenRect OfWindow(void* native_window) = 0;
};

}  // namespace tellaro::platform
