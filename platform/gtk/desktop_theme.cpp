#include "platform/gtk/desktop_theme.h"

#include <gtk/gtk.h>

#include <string>

extern "C" const unsigned char lean_theme_begin[];
extern "C" const unsigned char lean_theme_end[];

namespace tellaro::platform {
namespace {

constexpr const char* kLeanThemeName = "TellaroLean";

// Used on the UI thread only.
bool g_lean = false;
bool g_theme_set_here = false;

}  // namespace

void StartWithLeanTheme() {
  if (g_getenv("GTK_THEME")) return;
  GBytes* bytes = g_bytes_new_static(lean_theme_begin, static_cast<gsize>(lean_theme_end - lean_theme_begin));
  GResource* resource = g_resource_new_from_data(bytes, nullptr);
  g_bytes_unref(bytes);
  if (!resource) return;
  g_resources_register(resource);
  g_resource_unref(resource);
  // GTK reads GTK_THEME whenever it loads a theme; this is set before any
  // other thread exists, and later only replaced in place (UseDesktopTheme).
  g_setenv("GTK_THEME", kLeanThemeName, TRUE);
  g_lean = true;
  g_theme_set_here = true;
}

void UseDesktopTheme() {
  if (!g_lean) return;
  g_lean = false;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gchar* name = nullptr;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &dark, nullptr);
  std::string theme = name && *name ? name : "Adwaita";
  g_free(name);
  if (dark) theme += ":dark";
  // Replacing the value of a variable that exists swaps one pointer in the
  // environment, which other threads' getenv may read at the same time.
  g_setenv("GTK_THEME", theme.c_str(), TRUE);
  // GTK reloads the theme whenever this setting is notified.
  g_object_notify(G_OBJECT(settings), "gtk-theme-name");
}

bool UsingLeanTheme() { return g_lean; }

void KeepThemeFromChildren(GAppLaunchContext* context) {
  if (g_theme_set_here) g_app_launch_context_unsetenv(context, "GTK_THEME");
}

}  // namespace tellaro::platform
