// Feeds arbitrary key-table files to the loader. Each input is read through an
// in-memory stream, so the loader sees the same bytes a file would give it
// without a file being written per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "sip/key_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tellaro::sip::KeyTable table;
  // An empty input may come without a buffer; fmemopen needs one.
  static std::uint8_t empty = 0;
  std::FILE* file = fmemopen(size == 0 ? &empty : const_cast<std::uint8_t*>(data), size, "r");
  if (file == nullptr) {
    __builtin_trap();
  }
  const int result = table.Read(file, [](std::string_view, std::string_view, int) {});
  std::fclose(file);
  if (result != 0 || table.Entries().size() > tellaro::sip::kKeyTableSlots) {
    __builtin_trap();
  }
  return 0;
}
