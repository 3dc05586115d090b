/*
 * Gives each test a uniquely named folder under the system's temporary directory, made by mkdtemp,
 * and removes it with all its contents when the object goes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tellaro::testing {

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX with unique characters and creates the folder with mode 0700.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // Owner permissions are restored first, so a test that took away write or search rights on the
    // folder does not stop its removal. Errors are ignored, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Only joins the names; it creates nothing.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tellaro::testing
