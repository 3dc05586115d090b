/*
 * Reads layout and image bytes from one process-wide location, either loose files under a folder
 * or entries of a ZIP archive in that folder, read through libzip. All state sits in one
 * mutex-guarded store; changing the folder or archive closes any open archive so the next read
 * reopens it at the new path.
 */
#include "ui/kit/resources.h"

#include <zip.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace tellaro::kit {
namespace {

struct Store {
  std::mutex mutex;
  std::string folder;
  std::string archive;
  zip_t* zip = nullptr;  // opened lazily, closed when the location changes
};

Store& TheStore() {
  static Store store;
  return store;
}

// Caller must hold the store's mutex; zip_discard closes the handle without writing anything back.
void CloseLocked(Store& s) {
  if (s.zip) zip_discard(s.zip);
  s.zip = nullptr;
}

// Example: "res" and "res/" both give "res/a.png" for "a.png"; an empty folder gives "a.png".
std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

void SetResourceFolder(std::string folder) {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
  s.folder = std::move(folder);
}

void SetResourceArchive(std::string archive_name) {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
  s.archive = std::move(archive_name);
}

const std::string& GetResourceFolder() { return TheStore().folder; }
const std::string& GetResourceArchive() { return TheStore().archive; }

std::optional<std::string> ReadResource(std::string_view name) {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  // Empty names and any name containing ".." return nothing before the file system or archive is
  // touched.
  if (name.empty() || name.find("..") != std::string_view::npos) return std::nullopt;
  if (s.archive.empty()) {
    std::ifstream in(Join(s.folder, name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The archive opens on the first read and stays open for later reads until a setter closes it; a
  // failed open is retried on the next read.
  if (!s.zip) {
    int error = 0;
    s.zip = zip_open(Join(s.folder, s.archive).c_str(), ZIP_RDONLY, &error);
    if (!s.zip) return std::nullopt;
  }
  std::string entry(name);
  zip_int64_t index = zip_name_locate(s.zip, entry.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(s.zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  zip_file_t* file = zip_fopen_index(s.zip, static_cast<zip_uint64_t>(index), 0);
  if (!file) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = zip_fread(file, bytes.data(), st.size);
  zip_fclose(file);
  // A short read counts as failure, so a truncated entry gives nothing rather than partial bytes.
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
  return bytes;
}

}  // namespace tellaro::kit
