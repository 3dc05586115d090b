/*
 * Checks the skin's image files against what the layouts and the program name. Each image must
 * exist as a PNG or 24-bit BMP, and its @2x copy must be exactly twice as wide and twice as high.
 * ImagesNamedBy gathers file names from a layout, ImageSize reads width and height straight from
 * the file header, and HighDensityName builds the @2x name. The _cs and English layouts must name
 * the same images, some images must have fixed sizes, and some bitmaps must start with a magenta
 * corner pixel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "layout_tree.h"

namespace tellaro::testing {
namespace {

using Size = std::pair<uint32_t, uint32_t>;

// Reads four bytes most significant first, which is how the PNG IHDR chunk stores width and
// height.
uint32_t BigEndian(const unsigned char* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
// Reads four bytes least significant first, which is how BMP headers store their fields.
uint32_t LittleEndian(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24); }

// Width and height from a PNG or BMP header; nothing for anything else.
std::optional<Size> ImageSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[30] = {};
  // Thirty bytes cover both headers, so a shorter file yields nothing.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  // After the eight-byte PNG signature, the IHDR chunk holds the width at byte 16 and the height
  // at byte 20; a BMP holds them at bytes 18 and 22, with its bit count at 28.
  if (std::string(reinterpret_cast<char*>(header), 8) == "\x89PNG\r\n\x1a\n")
    return Size{BigEndian(header + 16), BigEndian(header + 20)};
  // A bottom-up 24-bit bitmap: what the key colour needs.
  if (header[0] == 'B' && header[1] == 'M' && (header[28] | (header[29] << 8)) == 24)
    return Size{LittleEndian(header + 18), LittleEndian(header + 22)};
  return std::nullopt;
}

std::string HighDensityName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

std::set<std::string> ImagesNamedBy(const std::string& layout) {
  std::set<std::string> images;
  const std::unique_ptr<LayoutElement> root = LoadLayout(SkinPath(layout));
  // A layout that fails to load yields an empty set, which the callers' size checks then reject.
  if (!root) return images;
  // Group 1 is a name ending in .png or .bmp that follows file=', {i or <i and stops at a quote,
  // brace, space or >; from file='btn.png' source='0,0,9,9' it takes btn.png.
  static const std::regex kReference(R"((?:file='|\{i |<i )([^'} >]+\.(?:png|bmp)))");
  root->Walk([&](const LayoutElement& e) {
    // Image elements name their file directly, in addition to any references found inside
    // attribute values of any element.
    if (e.tag == "Image") images.insert(e.Attribute("name"));
    for (const auto& [name, value] : e.attributes)
      for (std::sregex_iterator it(value.begin(), value.end(), kReference), end; it != end; ++it)
        images.insert((*it)[1]);
  });
  return images;
}

// Images that the program names in code rather than in a layout.
const char* const kCodeImages[] = {
    "num_in.png", "num_out.png", "in.png", "out.png", "callin.png", "callout.png", "call_answered.png",
    "call_missed.png", "call_tone.png", "call_failed.png", "button_normal.bmp", "button_hot.bmp",
    "button_down.bmp", "reg_ok.png", "reg_stop.png", "rcd_start.png", "rcd_stop.png", "iconbutton_hot.bmp",
    "iconbutton_down.bmp", "iconbutton_hot_con.bmp", "iconbutton_down_con.bmp", "iconbutton_hot_do.bmp",
    "iconbutton_down_do.bmp", "default.png", "tray_online.png", "tray_offline.png"};

TEST(SkinImages, EveryNamedImageExistsAtBothDensities) {
  std::set<std::string> images = ImagesNamedBy("duilib_cs.xml");
  // The lower bound catches a layout that parses to almost nothing, which would let the equality
  // check below pass with two near-empty sets.
  ASSERT_GT(images.size(), 40u);
  EXPECT_EQ(ImagesNamedBy("duilib.xml"), images);
  // The code-named images join only after the comparison, so the layouts need not mention them.
  images.insert(std::begin(kCodeImages), std::end(kCodeImages));
  for (const std::string& name : images) {
    const std::optional<Size> normal = ImageSize(SkinPath(name));
    const std::optional<Size> dense = ImageSize(SkinPath(HighDensityName(name)));
    ASSERT_TRUE(normal) << name;
    ASSERT_TRUE(dense) << HighDensityName(name);
    EXPECT_EQ(dense->first, 2 * normal->first) << name;
    EXPECT_EQ(dense->second, 2 * normal->second) << name;
  }
}

TEST(SkinImages, EveryImageOfTheSettingsDialogExistsAtBothDensities) {
  const std::set<std::string> images = ImagesNamedBy("dlg_cfg_cs.xml");
  ASSERT_GT(images.size(), 20u);
  EXPECT_EQ(ImagesNamedBy("dlg_cfg.xml"), images);
  for (const std::string& name : images) {
    const std::optional<Size> normal = ImageSize(SkinPath(name));
    const std::optional<Size> dense = ImageSize(SkinPath(HighDensityName(name)));
    ASSERT_TRUE(normal) << name;
    ASSERT_TRUE(dense) << HighDensityName(name);
    EXPECT_EQ(dense->first, 2 * normal->first) << name;
    EXPECT_EQ(dense->second, 2 * normal->second) << name;
  }
}

TEST(SkinImages, SizesTheLayoutsRelyOn) {
  const std::pair<const char*, Size> expected[] = {
      {"mlogo.png", {240, 100}}, {"dial.png", {50, 50}},    {"hang.png", {50, 50}},     {"his.png", {32, 32}},
      {"addr.png", {32, 32}},    {"www.png", {32, 32}},     {"in.png", {16, 16}},       {"out.png", {16, 16}},
      {"callin.png", {32, 32}},  {"callout.png", {32, 32}}, {"reg_ok.png", {16, 16}},   {"reg_stop.png", {16, 16}},
      {"default.png", {16, 16}}, {"shader.png", {8, 30}},   {"sys_close.png", {30, 30}}, {"mic.png", {16, 16}},
      {"spk.png", {16, 16}},     {"acnt.png", {32, 32}},    {"sys.png", {32, 32}},      {"hw.png", {32, 32}},
      {"adv.png", {32, 32}}};
  for (const auto& [name, size] : expected) {
    const std::optional<Size> actual = ImageSize(SkinPath(name));
    ASSERT_TRUE(actual) << name;
    EXPECT_EQ(*actual, size) << name;
  }
}

// Reads the 54-byte header to find the pixel-data offset stored at byte 10. The bytes 0xff, 0x00,
// 0xff mean magenta whether they are read blue-first or red-first.
TEST(SkinImages, BitmapsCarryTheMagentaKeyOutsideTheirRoundedCorners) {
  for (const char* name : {"main.bmp", "button_normal.bmp", "iconbutton_down.bmp"}) {
    std::ifstream in(SkinPath(name), std::ios::binary);
    unsigned char header[54];
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header)) << name;
    // The first stored row is the bottom one; its first pixel is the corner.
    unsigned char pixel[3];
    in.seekg(LittleEndian(header + 10));
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(pixel), 3)) << name;
    EXPECT_EQ(pixel[0], 0xff) << name;
    EXPECT_EQ(pixel[1], 0x00) << name;
    EXPECT_EQ(pixel[2], 0xff) << name;
  }
}

}  // namespace
}  // namespace tellaro::testing
