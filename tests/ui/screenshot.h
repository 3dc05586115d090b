// Screenshots in memory, saved to and read from PNG files, and compared with
// a tolerance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tellaro::ui::testing {

// An RGB screenshot, row by row, one 0xRRGGBB value per pixel.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool SavePng(const std::string& path) const;
  static std::optional<Screenshot> LoadPng(const std::string& path);
};

// Share of the pixels of `rect` (x, y, width, height in both images) whose
// colour differs by more than `tolerance` in some channel; 1 when the sizes differ.
double DifferentFraction(const Screenshot& a, const Screenshot& b, int x, int y, int width, int height,
                         int tolerance = 64);
double DifferentFraction(const Screenshot& a, const Screenshot& b, int tolerance = 64);

}  // namespace tellaro::ui::testing
