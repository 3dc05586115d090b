#pragma once

#include <cstddef>
#include <span>

namespace tellaro {

// Files built into the executable, by the numbers the start-up code uses.
enum class ResourceId { kSkinArchive = 133, kDatabaseTemplate = 134 };

// The bytes of a built-in file; empty for an unknown id.
std::span<const std::byte> Resource(ResourceId id);

}  // namespace tellaro
