// Which GTK theme the process uses. The phone paints its windows with Cairo,
// so GTK styles only tool tips until it shows a message box, a menu or the
// folder chooser; the desktop's full theme (parsing it is a large share of the
// start-up time and a few megabytes of memory) waits for that moment.
#pragma once

#include <gio/gio.h>

namespace tellaro::platform {

// Before gtk_init: starts GTK on a small built-in theme that styles tool tips
// only. Does nothing when the user chose a theme through GTK_THEME.
void StartWithLeanTheme();

// Before showing a GTK dialog or menu: switches to the desktop's theme (the
// one its settings name, in its dark variant when preferred). The first call
// loads it; later calls cost nothing.
void UseDesktopTheme();

// True while the built-in small theme is in use.
bool UsingLeanTheme();

// Programs the phone starts (a browser) choose their own theme: removes the
// GTK_THEME set here from `context`'s environment. A user's own stays.
void KeepThemeFromChildren(GAppLaunchContext* context);

}  // namespace tellaro::platform
