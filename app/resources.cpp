/*
 * Maps each ResourceId to the bytes between its begin and end symbols, which are defined outside
 * C++ and linked in. The span runs from begin up to, but not including, end.
 */
#include "app/resources.h"

// Defined by the assembler files that cmake/Embed.cmake generates.
extern "C" {
extern const std::byte skin_archive_begin[];
extern const std::byte skin_archive_end[];
extern const std::byte database_template_begin[];
extern const std::byte database_template_end[];
}

namespace tellaro {

std::span<const std::byte> Resource(ResourceId id) {
  switch (id) {
    case ResourceId::kSkinArchive:
      return {skin_archive_begin, skin_archive_end};
    case ResourceId::kDatabaseTemplate:
      return {database_template_begin, database_template_end};
  }
  return {};
}

}  // namespace tellaro
