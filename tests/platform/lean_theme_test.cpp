// Its own process: GTK must start on the lean theme, and it starts only once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/desktop_theme.h"
#include "platform/gtk/gtk_message_box.h"
#include "platform/message_box.h"
#include "private_display.h"

namespace tellaro::platform {
namespace {

using testing::PrivateDisplay;

// The top border width a fresh button gets from the theme in use: none from
// the lean theme, the desktop theme's otherwise.
int ButtonBorder() {
  GtkWidget* button = g_object_ref_sink(gtk_button_new_with_label("OK"));
  GtkBorder border{};
  gtk_style_context_get_border(gtk_widget_get_style_context(button), GTK_STATE_FLAG_NORMAL, &border);
  g_object_unref(button);
  return border.top;
}

// Answers the message box once it is on screen.
gboolean AnswerMessageBox(gpointer) {
  GtkWidget* dialog = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) dialog = GTK_WIDGET(it->data);
  g_list_free(windows);
  if (!dialog) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

// Whether programs started through `context` would see GTK_THEME.
bool ChildrenSeeGtkTheme(GAppLaunchContext* context) {
  gchar** environment = g_app_launch_context_get_environment(context);
  const bool seen = g_environ_getenv(environment, "GTK_THEME") != nullptr;
  g_strfreev(environment);
  return seen;
}

TEST(LeanThemeTest, StartsLeanAndTakesTheDesktopThemeForTheFirstDialog) {
  g_unsetenv("GTK_THEME");
  StartWithLeanTheme();
  ASSERT_TRUE(PrivateDisplay::Ready()) << "no X server for the GTK tests";
  EXPECT_TRUE(UsingLeanTheme());
  EXPECT_EQ(ButtonBorder(), 0);
  GAppLaunchContext* launch = g_app_launch_context_new();
  ASSERT_TRUE(ChildrenSeeGtkTheme(launch));
  KeepThemeFromChildren(launch);
  EXPECT_FALSE(ChildrenSeeGtkTheme(launch));
  g_object_unref(launch);

  g_timeout_add(20, &AnswerMessageBox, nullptr);
  GtkMessageBox box;
  EXPECT_EQ(box.Show(nullptr, "Text", "", kMbOk), kIdOk);
  EXPECT_FALSE(UsingLeanTheme());
  EXPECT_GT(ButtonBorder(), 0);

  // Later dialogs keep the desktop's theme.
  UseDesktopTheme();
  EXPECT_FALSE(UsingLeanTheme());
  EXPECT_GT(ButtonBorder(), 0);
}

}  // namespace
}  // namespace tellaro::platform
