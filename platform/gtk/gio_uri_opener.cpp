/*
 * Opens a target with the desktop's default handler once LaunchableUri has accepted and converted
 * it. The launch uses the display's launch context when GDK has a display, and a plain GIO context
 * otherwise.
 */
#include "platform/gtk/gio_uri_opener.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/desktop_theme.h"
#include "platform/launchable_uri.h"

namespace tellaro::platform {

bool GioUriOpener::Open(std::string_view target) {
  const std::optional<std::string> uri = LaunchableUri(target);
  if (!uri) return false;
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
  KeepThemeFromChildren(context);
  const bool launched = g_app_info_launch_default_for_uri(uri->c_str(), context, nullptr);
  g_object_unref(context);
  return launched;
}

}  // namespace tellaro::platform
