#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where layouts and images come from: one folder and, optionally, a ZIP
// archive inside it. Process-wide; set once at start-up before any window.
namespace tellaro::kit {

void SetResourceFolder(std::string folder);
// Empty name: entries are plain files in the resource folder.
void SetResourceArchive(std::string archive_name);
const std::string& GetResourceFolder();
const std::string& GetResourceArchive();

// Bytes of one entry (names compare case-insensitively, as the layouts were
// written for a case-insensitive file system); nothing when absent.
std::optional<std::string> ReadResource(std::string_view name);

}  // namespace tellaro::kit
