#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "platform/work_area.h"

namespace tellaro::platform {

// Monitors set up by a test. Starts with one 1920 x 1080 monitor whose top
// 32 pixels are a panel.
class FixedWorkArea final : public WorkAreaService {
 public:
  struct Monitor {
    ScreenRect geometry;
    ScreenRect work_area;
  };

  FixedWorkArea();

  ScreenRect AtPoint(int x, int y) override;
  ScreenRect OfWindow(void* native_window) override;

  // The first monitor is the primary one.
  void SetMonitors(std::vector<Monitor> monitors);
  // Puts a window on monitor `index`; unplaced windows are on none.
  void PlaceWindow(void* native_window, std::size_t index) { windows_[native_window] = index; }

 private:
  std::vector<Monitor> monitors_;
  std::map<void*, std::size_t> windows_;
};

}  // namespace tellaro::platform
