#include "support/session_bus.h"

namespace tellaro::testing {

SessionBus::SessionBus() {
  daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--session", "--nofork",
                             "--print-address=1", nullptr);
  if (!daemon_) return;
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
  if (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
    address_ = line;
    g_free(line);
  }
  g_object_unref(out);
}

SessionBus::~SessionBus() {
  if (!daemon_) return;
  g_subprocess_force_exit(daemon_);
  g_subprocess_wait(daemon_, nullptr, nullptr);
  g_object_unref(daemon_);
}

}  // namespace tellaro::testing
