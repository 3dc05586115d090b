/*
 * Parses the command line with GLib's option parser into a CommandLine, or reports input it cannot
 * read through `error`. Each option writes into a local variable. That value is copied into the
 * result only after parsing succeeds and at most one positional argument remains. The strings GLib
 * allocated are released on every path before returning.
 */
#include "app/command_line.h"

#include <gtk/gtk.h>

namespace tellaro {

std::optional<CommandLine> ParseCommandLine(int* argc, char*** argv, std::string* error) {
  gboolean version = FALSE;
  gchar** rest = nullptr;
  gchar* language = nullptr;
  gboolean autostart = FALSE;
  // The table ends with an all-null entry. G_OPTION_REMAINING gathers every positional argument
  // into `rest`, so two links arrive as two array elements rather than as a parser error.
  const GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
      {"language", 0, 0, G_OPTION_ARG_STRING, &language,
       "Language of the windows: zh (Chinese) or en (English); the default follows the locale "
       "or TELLARO_LANGUAGE",
       "LANG"},
      {"autostart", 0, 0, G_OPTION_ARG_NONE, &autostart,
       "Started by the desktop at login (the login entry passes it): no usage hint", nullptr},
      {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, &rest, nullptr, "[tel:NUMBER|sip:NUMBER@HOST|NUMBER]"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  GOptionContext* context = g_option_context_new("- softphone for a prepaid calling service");
  g_option_context_set_summary(context,
                               "A phone link or number is put into the dial display of the running phone; "
                               "it is dialled when you press the dial button.");
  g_option_context_add_main_entries(context, entries, nullptr);
  // GTK's own options (--display and the like) are accepted without opening a display.
  g_option_context_add_group(context, gtk_get_option_group(FALSE));
  GError* failure = nullptr;
  // Recognised options, GTK's included, are removed from argc and argv here, so the caller sees
  // only what is left.
  const bool parsed = g_option_context_parse(context, argc, argv, &failure);
  g_option_context_free(context);

  std::optional<CommandLine> result;
  if (!parsed) {
    *error = failure->message;
    g_error_free(failure);
  } else if (rest && rest[0] && rest[1]) {
    *error = "only one phone link or number can be given";
  } else {
    result.emplace();
    result->show_version = version;
    result->started_at_login = autostart;
    if (rest && rest[0]) result->link = rest[0];
    if (language) result->language = language;
  }
  g_strfreev(rest);
  g_free(language);
  return result;
}

}  // namespace tellaro
