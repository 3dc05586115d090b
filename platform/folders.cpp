/*
 * Derives the program's folders from the executable's link, HOME or the password database, and
 * XDG_DATA_HOME; only EnsureDataFolder creates anything.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tellaro {
namespace {

std::string HomeFolder() {
  // An empty HOME counts as unset; with no password entry either, the result is "/".
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  // readlink does not terminate the text, so the returned length builds the string; on failure the
  // current folder "./" is used.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "./";
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  // Example: /usr/bin/tellaro gives /usr/bin/. Without any '/', rfind returns npos, npos + 1 wraps
  // to 0, and the result is empty.
  return path.substr(0, path.rfind('/') + 1);
}

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative value.
  const std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.local/share";
  return JoinPath(base, "tellaro");
}

bool EnsureDataFolder(const std::string& folder) {
  // Each ancestor is created in turn, starting after a leading '/'; their results are ignored,
  // since existing ones fail with EEXIST.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  // Only the final folder's result is checked, and stat then confirms that a directory, not a
  // file, has that name.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string DefaultRecordingFolder() { return JoinPath(HomeFolder(), "Recordings"); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Example: JoinPath("a/", "b") and JoinPath("a", "b") both give a/b.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace tellaro
