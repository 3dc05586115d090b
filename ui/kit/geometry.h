#pragma once

#include <algorithm>

#include "platform/screen_rect.h"

namespace tellaro::kit {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The platform's rectangle with the operations layout and painting need.
// Edges are left/top inclusive, right/bottom exclusive.
struct Rect : platform::ScreenRect {
  constexpr Rect() = default;
  constexpr Rect(int l, int t, int r, int b) : ScreenRect{l, t, r, b} {}
  // Implicit: a work area or monitor rectangle of the platform is a Rect.
  constexpr Rect(const ScreenRect& r) : ScreenRect(r) {}

  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool Intersects(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.IsEmpty()) return {};
    return r;
  }
  Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  // Shrinks by per-edge widths (an inset or padding given as a rectangle).
  Rect Deflate(const Rect& by) const {
    Rect r{left + by.left, top + by.top, right - by.right, bottom - by.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tellaro::kit
