/*
 * Answers work-area queries from the monitors a test sets, falling back to the first monitor when
 * no point or window matches.
 */
#include "support/desktop/fixed_work_area.h"

namespace tellaro::platform {

FixedWorkArea::FixedWorkArea() : monitors_{{{0, 0, 1920, 1080}, {0, 32, 1920, 1080}}} {}

void FixedWorkArea::SetMonitors(std::vector<Monitor> monitors) {
  monitors_ = std::move(monitors);
  // Placements are indexes into the old list, so they are dropped with it.
  windows_.clear();
}

ScreenRect FixedWorkArea::AtPoint(int x, int y) {
  for (const Monitor& monitor : monitors_)
    if (monitor.geometry.Contains(x, y)) return monitor.work_area;
  return monitors_.empty() ? ScreenRect{} : monitors_.front().work_area;
}

ScreenRect FixedWorkArea::OfWindow(void* native_window) {
  if (monitors_.empty()) return {};
  const auto placed = windows_.find(native_window);
  // An unplaced window, or one whose index is past the last monitor, gets the primary's work area.
  if (placed == windows_.end() || placed->second >= monitors_.size()) return monitors_.front().work_area;
  return monitors_[placed->second].work_area;
}

}  // namespace tellaro::platform
