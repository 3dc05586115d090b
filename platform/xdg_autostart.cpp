/*
 * Manages a desktop entry in the XDG autostart folder that starts the given executable at login
 * with kStartedAtLoginOption added. The folder is worked out from the environment at every call,
 * so Enable, Disable, IsEnabled and EntryPath all follow changes to XDG_CONFIG_HOME or HOME.
 * Enable and Disable first clear last_error_ and leave a readable reason in it when they fail.
 */
#include "platform/xdg_autostart.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/desktop_entry.h"

namespace tellaro::platform {
namespace {

constexpr const char* kEntryName = "tellaro.desktop";

std::string ConfigHome() {
  // Relative values are invalid by the base-directory rules and are ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  // A set, non-empty HOME takes precedence over GLib's own home lookup.
  return std::string(home && home[0] ? home : g_get_home_dir()) + "/.config";
}

std::string AutostartFolder() { return ConfigHome() + "/autostart"; }

}  // namespace

std::string XdgAutostart::EntryPath() { return AutostartFolder() + "/" + kEntryName; }

bool XdgAutostart::Enable(const std::string& executable) {
  last_error_.clear();
  if (executable.empty() || executable.front() != '/') {
    last_error_ = "the program path is not absolute";
    return false;
  }
  // DesktopExecValue renders the path for the Exec key; an empty result means the path cannot be
  // written there.
  const std::optional<std::string> exec = DesktopExecValue(executable);
  if (!exec) {
    last_error_ = "the program path cannot be written into a desktop entry";
    return false;
  }
  const std::string folder = AutostartFolder();
  // Creates the config and autostart folders as needed; a folder that already exists counts as
  // success.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    last_error_ = folder + ": " + g_strerror(errno);
    return false;
  }
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tellaro\n"
      "Comment=Internet telephone\n"
      "Exec=" + *exec + " " + kStartedAtLoginOption + "\n"
      "Icon=tellaro\n"
      "Terminal=false\n"
      "Categories=Network;Telephony;\n"
      "X-GNOME-Autostart-enabled=true\n";
  GError* error = nullptr;
  const std::string path = folder + "/" + kEntryName;
  // Written to a temporary file and renamed, so a half-written entry never exists.
  if (!g_file_set_contents_full(path.c_str(), entry.data(), static_cast<gssize>(entry.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    last_error_ = error->message;
    g_error_free(error);
    return false;
  }
  return true;
}

bool XdgAutostart::Disable() {
  last_error_.clear();
  const std::string path = EntryPath();
  // An entry that is already gone counts as disabled, so calling Disable again still succeeds.
  if (g_unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  last_error_ = path + ": " + g_strerror(errno);
  return false;
}

bool XdgAutostart::IsEnabled() const { return g_file_test(EntryPath().c_str(), G_FILE_TEST_IS_REGULAR); }

std::string RunningExecutablePath() {
  // Resolves the /proc/self/exe link; when it cannot be read, the path is empty.
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  if (!target) return {};
  std::string path(target);
  g_free(target);
  return path;
}

}  // namespace tellaro::platform
