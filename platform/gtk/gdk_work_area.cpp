/*
 * Finds the work area of the GDK monitor under a screen point or a native window, falling back to
 * the primary monitor. The default display is fetched again at each call.
 */
#include "platform/gtk/gdk_work_area.h"

#include <gtk/gtk.h>

namespace tellaro::platform {
namespace {

GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A session may report no primary monitor, so monitor 0 stands in; on a display with no monitors
  // that is null too, and WorkAreaOf turns it into an empty rectangle.
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

ScreenRect WorkAreaOf(GdkMonitor* monitor) {
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // GDK gives an origin and a size, while ScreenRect keeps exclusive right and bottom edges, so a
  // 1920x1040 area at (0,40) becomes {0,40,1920,1080}.
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

bool OnMonitor(GdkMonitor* monitor, int x, int y) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  return x >= geometry.x && x < geometry.x + geometry.width && y >= geometry.y && y < geometry.y + geometry.height;
}

}  // namespace

ScreenRect GdkWorkArea::AtPoint(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // gdk_display_get_monitor_at_point falls back to the nearest monitor; a
  // point on no monitor belongs to the primary one here.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor || !OnMonitor(monitor, x, y)) monitor = PrimaryMonitor(display);
  return WorkAreaOf(monitor);
}

ScreenRect GdkWorkArea::OfWindow(void* native_window) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // native_window is treated as a GtkWidget, and an unrealised widget has no GdkWindow, so it
  // falls through to the primary monitor.
  GdkWindow* window = native_window ? gtk_widget_get_window(GTK_WIDGET(native_window)) : nullptr;
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  return WorkAreaOf(monitor ? monitor : PrimaryMonitor(display));
}

}  // namespace tellaro::platform
