#include "private_display.h"

#include <gtk/gtk.h>

#include <cstdlib>

// Fontconfig keeps the patterns it matched for Pango until the process ends;
// the leak checker reports them, but they are no leak of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tellaro::platform::testing {

PrivateDisplay::PrivateDisplay() {
  // -displayfd picks a free display number and writes it to standard output.
  server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "Xvfb", "-displayfd", "1", "-screen", "0",
                             "1280x800x24", "-nolisten", "tcp", nullptr);
  if (!server_) return;
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
  gsize length = 0;
  gchar* number = g_data_input_stream_read_line(out, &length, nullptr, nullptr);
  g_object_unref(out);
  if (!number) return;
  const std::string display = std::string(":") + number;
  g_free(number);
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  // No accessibility bus runs beside the server.
  setenv("NO_AT_BRIDGE", "1", 1);
  // Settings stay in memory: no settings daemon runs beside the server.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  ready_ = gtk_init_check(nullptr, nullptr);
}

PrivateDisplay::~PrivateDisplay() {
  if (!server_) return;
  g_subprocess_force_exit(server_);
  g_subprocess_wait(server_, nullptr, nullptr);
  g_object_unref(server_);
}

bool PrivateDisplay::Ready() {
  static PrivateDisplay display;
  return display.ready_;
}

}  // namespace tellaro::platform::testing
