/*
 * Helpers shared by the kit's UI tests: a temporary folder that removes itself, builders that
 * produce ZIP, PNG and BMP files as bytes, and a recorder of notifications. The builders work in
 * memory and share no state; WriteZip is the only one that touches the disk, at the path it is
 * given. NotifyRecorder is registered as a notifier and keeps a copy of each message in arrival
 * order, optionally forwarding it to a callback.
 */
#pragma once

#include <cairo.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pixels.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/notify.h"

namespace tellaro::kit::test {

// A fresh folder removed at the end of the test.
class TempFolder {
 public:
  // mkdtemp replaces the X's inside pattern's own buffer, so on success pattern holds the created
  // folder's path; on failure path_ is left empty.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-ui-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes a deflated ZIP archive holding `entries` (name -> bytes).
inline bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& [name, bytes] : entries) {
    // With freep 0 libzip neither frees nor copies the bytes and reads them at zip_close, so
    // entries must stay alive until then, which holds within this call.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // A source the archive did not take must be freed here; zip_discard then drops the archive
    // without writing the file.
    if (index < 0) {
      zip_source_free(source);
      zip_discard(zip);
      return false;
    }
    // Compression is chosen per entry after it is added; its result is not checked.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  // zip_close is where the archive is written, so a nonzero result means the file was not
  // produced.
  return zip_close(zip) == 0;
}

// A PNG of one colour (0xAARRGGBB), with a 1-pixel darker frame.
inline std::string MakePng(int w, int h, std::uint32_t argb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // Extracts one byte and scales it to 0..1: for 0xFF2379B0, channel(16) is 0x23 / 255.
  auto channel = [argb](int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
  cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), channel(24));
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  // Half-pixel offsets make the 1-pixel stroke cover exactly the outermost pixels;
  // half-transparent black over the fill darkens them.
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  std::string bytes;
  // Each PNG chunk cairo writes is appended to bytes through the closure pointer; the write status
  // is not checked.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// A 24-bit BMP: the left half magenta (the key colour), the right half `rgb`.
inline std::string MakeKeyedBmp(int w, int h, std::uint32_t rgb) {
  // Each pixel row is padded to a multiple of 4 bytes: w = 5 needs 15 bytes, rounded to 16.
  const int row = (w * 3 + 3) & ~3;
  const std::uint32_t data_size = static_cast<std::uint32_t>(row * h);
  // 54 bytes of headers: a 14-byte file header followed by a 40-byte info header.
  std::string b(54 + data_size, '\0');
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  // Fields are little-endian: file size, pixel data offset, info header size, width and positive
  // height (rows stored bottom-up), one plane, 24 bits per pixel and the data size; compression
  // stays zero, meaning uncompressed.
  put32(2, 54 + data_size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, data_size);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // For an odd width the middle column falls in the right half, since w / 2 rounds down.
      std::uint32_t c = x < w / 2 ? 0xFF00FFu : rgb;
      std::size_t at = 54 + static_cast<std::size_t>(y * row + x * 3);
      // Stored in blue, green, red order.
      b[at] = static_cast<char>(c & 0xFF);
      b[at + 1] = static_cast<char>((c >> 8) & 0xFF);
      b[at + 2] = static_cast<char>((c >> 16) & 0xFF);
    }
  }
  return b;
}

// Pixels as 0xAARRGGBB (premultiplied), and render comparison.
using tellaro::testing::DifferentFraction;
using tellaro::testing::PixelAt;

// Records every notification it gets.
class NotifyRecorder : public INotifyUI {
 public:
  // The message is recorded before the callback runs, so the callback already sees it in seen.
  void Notify(TNotifyUI& msg) override {
    seen.push_back(msg);
    if (on_notify) on_notify(msg);
  }
  std::vector<std::string> Types() const {
    std::vector<std::string> out;
    for (const TNotifyUI& m : seen) out.push_back(m.sType);
    return out;
  }
  std::vector<TNotifyUI> seen;
  std::function<void(TNotifyUI&)> on_notify;
};

}  // namespace tellaro::kit::test
