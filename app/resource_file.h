#pragma once

#include <string>

#include "app/resources.h"

namespace tellaro {

// Copies a built-in file to `path`. Without `overwrite` an existing file of any
// content is left alone and counts as success. The new content appears
// atomically: a reader never sees a half-written file, and a file that
// appears meanwhile is not replaced when `overwrite` is off. On failure the
// user is told to run with sufficient rights and false is returned.
bool WriteResourceFile(const std::string& path, ResourceId id, bool overwrite);

}  // namespace tellaro
