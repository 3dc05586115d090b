#pragma once

#include <gtk/gtk.h>

namespace tellaro::kit {

class CWindowWnd;

// A top-level GtkWindow showing `window`, whose accessible (through GTK's
// ATK bridge) has one child object per shown control of the window's
// control tree, recursively, so that assistive technology can read and
// operate the kit's controls. Call DetachAccessibleWindow before `window` goes.
GtkWidget* NewAccessibleWindow(CWindowWnd* window);
void DetachAccessibleWindow(GtkWidget* widget);
// After a paint: children, states and names that changed since assistive
// technology last looked become its change events.
void AnnounceAccessibleChanges(GtkWidget* widget);

}  // namespace tellaro::kit
