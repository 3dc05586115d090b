#pragma once

namespace tellaro::platform {

// A rectangle in screen coordinates; right and bottom are exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const ScreenRect&) const = default;
};

}  // namespace tellaro::platform
