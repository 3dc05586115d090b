#include "app/resource_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_box.h"

namespace tellaro {
namespace {

bool WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes `bytes` to a fresh temporary file beside `path` and moves it into
// place; the data files hold secrets, so they are readable by the user alone.
bool Publish(const std::string& path, std::span<const std::byte> bytes, bool overwrite) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) {
    ok = overwrite ? rename(temp.c_str(), path.c_str()) == 0
                   : (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  }
  if (!ok || !overwrite) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteResourceFile(const std::string& path, ResourceId id, bool overwrite) {
  struct stat info {};
  if (!overwrite && lstat(path.c_str(), &info) == 0) return true;
  if (Publish(path, Resource(id), overwrite)) return true;
  platform::ShowMessageBox(nullptr, "Please run as Administrator..", "",
                           platform::kMbOk | platform::kMbIconError);
  return false;
}

}  // namespace tellaro
