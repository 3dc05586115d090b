// An X server of the test's own (Xvfb) and what a test reads from it: top
// windows by title, their geometry and hints, and screenshots.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/screenshot.h"

namespace tellaro::ui::testing {

struct XWindowInfo {
  unsigned long id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int border_width = 0;
  // Whether the window asks the window manager for decorations (_MOTIF_WM_HINTS).
  bool wants_decorations = true;
};

class XScreen {
 public:
  // Starts Xvfb on a free display with a black root window.
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // False when Xvfb is not installed.
  static bool ServerInstalled();

  bool Running() const { return display_ != nullptr; }
  // ":N"
  const std::string& name() const { return name_; }

  // The viewable top window titled `title`, if any.
  std::optional<XWindowInfo> FindWindow(const std::string& title);
  // Every viewable top window titled `title`, lowest first.
  std::vector<XWindowInfo> FindWindows(const std::string& title);
  // The viewable top windows, titles and all.
  std::vector<std::string> TopWindowTitles();
  std::optional<Screenshot> Capture(int x, int y, int width, int height);

 private:
  GSubprocess* server_ = nullptr;
  void* display_ = nullptr;  // Display*
  std::string name_;
};

}  // namespace tellaro::ui::testing
