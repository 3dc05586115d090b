// Feeds arbitrary key-table files to the loader. The loader reads a named
// file, so each input is written to one private temporary file first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "sip/key_table.h"

namespace {

// A private temporary file, removed when the fuzzer exits.
class ScratchFile {
 public:
  ScratchFile() {
    path_ = (std::filesystem::temp_directory_path() / "tellaro-key-table-fuzz-XXXXXX").string();
    const int descriptor = mkstemp(path_.data());
    if (descriptor < 0) {
      std::abort();
    }
    close(descriptor);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ScratchPath() {
  static const ScratchFile file;
  return file.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr) {
    std::abort();
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  tellaro::sip::KeyTable table;
  const int result = table.Load(ScratchPath(), [](std::string_view, std::string_view, int) {});
  if (result != 0 || table.Entries().size() > tellaro::sip::kKeyTableSlots) {
    __builtin_trap();
  }
  return 0;
}
