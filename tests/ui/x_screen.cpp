/*
 * Runs a private Xvfb server and answers a test's questions about it over one Xlib connection. The
 * constructor starts Xvfb with -displayfd, reads the display number from its standard output,
 * opens the display and installs an error handler that ignores X errors. If any step fails,
 * display_ stays null, Running() is false and every query returns empty. Queries walk the viewable
 * children of the root window, match them by title and read their geometry and Motif hints.
 * Capture copies root-window pixels. The destructor closes the connection before killing and
 * reaping the server.
 */
#include "tests/ui/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tellaro::ui::testing {
namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

// Top windows come and go while they are read (tool tips, closing dialogs);
// a request about one that has just gone fails, and the reader skips it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string TitleOf(Display* display, Window window) {
  // The EWMH title is read first as UTF-8, up to 1024 32-bit units. A window without it, or with
  // an empty one, falls back to the legacy name from XFetchName.
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* legacy = nullptr;
    if (XFetchName(display, window, &legacy) && legacy) {
      title = legacy;
      XFree(legacy);
    }
  }
  return title;
}

// Motif hints: flags, functions, decorations, input mode, status; bit 1 of
// the flags says the decorations field is set.
bool WantsDecorations(Display* display, Window window) {
  const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A window without the property, or whose flags lack the decorations bit, counts as wanting
  // decorations.
  bool wants = true;
  if (XGetWindowProperty(display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib returns format-32 property data as an array of long, so the fields are read as unsigned
    // long.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    if (count >= 3 && (values[0] & 2) != 0) wants = values[2] != 0;
    XFree(data);
  }
  return wants;
}

template <typename Visit>
void ForEachViewableTop(Display* display, Visit visit) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // XQueryTree lists the root's children bottom to top, which is why matches come back lowest
  // first. Unmapped windows are skipped, as are those that vanish before XGetWindowAttributes.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      visit(children[i], attributes);
    }
  }
  if (children) XFree(children);
}

}  // namespace

bool XScreen::ServerInstalled() {
  // g_find_program_in_path returns a newly allocated path or null, so the result is freed either
  // way.
  gchar* path = g_find_program_in_path("Xvfb");
  const bool found = path != nullptr;
  g_free(path);
  return found;
}

XScreen::XScreen() {
  // -displayfd picks a free display number and writes it to standard output.
  server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "Xvfb", "-displayfd", "1", "-screen", "0",
                             "1280x800x24", "-nolisten", "tcp", "-br", nullptr);
  // Without a server or a display number, display_ stays null and Running() reports false. A
  // server that did start is still killed by the destructor.
  if (!server_) return;
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
  gsize length = 0;
  gchar* number = g_data_input_stream_read_line(out, &length, nullptr, nullptr);
  g_object_unref(out);
  if (!number) return;
  name_ = std::string(":") + number;
  g_free(number);
  display_ = XOpenDisplay(name_.c_str());
  // Xlib's error handler is process-wide, so it covers every later request on this connection,
  // including those for windows that disappear mid-read.
  XSetErrorHandler(IgnoreXError);
}

XScreen::~XScreen() {
  // The connection is closed while the server is still alive. The server is then killed and waited
  // for, so no unreaped child is left.
  if (display_) XCloseDisplay(Dpy(display_));
  if (!server_) return;
  g_subprocess_force_exit(server_);
  g_subprocess_wait(server_, nullptr, nullptr);
  g_object_unref(server_);
}

std::optional<XWindowInfo> XScreen::FindWindow(const std::string& title) {
  // Of several windows with the same title, the lowest in stacking order is returned.
  std::vector<XWindowInfo> found = FindWindows(title);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<XWindowInfo> XScreen::FindWindows(const std::string& title) {
  std::vector<XWindowInfo> found;
  if (!display_) return found;
  Display* display = Dpy(display_);
  ForEachViewableTop(display, [&](Window window, const XWindowAttributes& attributes) {
    if (TitleOf(display, window) != title) return;
    XWindowInfo info;
    info.id = window;
    info.x = attributes.x;
    info.y = attributes.y;
    info.width = attributes.width;
    info.height = attributes.height;
    info.border_width = attributes.border_width;
    info.wants_decorations = WantsDecorations(display, window);
    found.push_back(info);
  });
  return found;
}

std::vector<std::string> XScreen::TopWindowTitles() {
  std::vector<std::string> titles;
  if (!display_) return titles;
  Display* display = Dpy(display_);
  ForEachViewableTop(display, [&](Window window, const XWindowAttributes&) { titles.push_back(TitleOf(display, window)); });
  return titles;
}

std::optional<Screenshot> XScreen::Capture(int x, int y, int width, int height) {
  if (!display_) return std::nullopt;
  Display* display = Dpy(display_);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Screenshot shot;
  shot.width = width;
  shot.height = height;
  // Pixels are stored row by row, width * height of them.
  shot.pixels.reserve(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, row);
      // Each pixel is packed as 0x00RRGGBB. The shifts take red from bits 16–23, green from bits
      // 8–15 and blue from bits 0–7 of the masked value.
      shot.pixels.push_back(static_cast<std::uint32_t>(((p & image->red_mask) >> 16 & 0xFF) << 16 |
                                                       ((p & image->green_mask) >> 8 & 0xFF) << 8 |
                                                       (p & image->blue_mask & 0xFF)));
    }
  }
  XDestroyImage(image);
  return shot;
}

}  // namespace tellaro::ui::testing
