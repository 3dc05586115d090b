#pragma once

#include <string>

namespace tellaro {

// Opens the process-wide database connection at `path`; when that fails the
// user is told, and every later statement fails quietly so all settings fall
// back to their defaults.
bool OpenConfigDb(const std::string& path);

}  // namespace tellaro
