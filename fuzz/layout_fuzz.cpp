// Layout documents and markup from a skin archive are outside input: neither
// may crash the kit, whatever they contain.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/kit/control_manager.h"
#include "ui/kit/markup.h"

// Fontconfig keeps the patterns it matched for Pango until the process ends;
// the leak checker would report them, but they are no leak of the kit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  tellaro::kit::ParseMarkup(input);
  tellaro::kit::CControlManagerUI manager;
  if (tellaro::kit::CControlUI* root = manager.BuildLayoutFromString(input)) {
    manager.AttachDialog(root);
    manager.SetClientSize({160, 120});
    cairo_surface_t* surface = manager.RenderToSurface();
    cairo_surface_destroy(surface);
  }
  return 0;
}
