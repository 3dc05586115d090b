#pragma once

#include <string>

namespace tellaro {

// Folder of the running executable, ending in '/'.
std::string ProgramFolder();

// The per-user data folder ($XDG_DATA_HOME/tellaro, by default
// ~/.local/share/tellaro), without a trailing '/'. Not created here.
std::string DataFolder();

// Creates the data folder (and its parents) readable by the user alone.
// Returns false when it does not exist afterwards.
bool EnsureDataFolder(const std::string& folder);

// Where recordings go when no folder is configured: ~/Recordings. The
// program's own folder is not writable once installed, and the folder is
// created only when the first recording needs it.
std::string DefaultRecordingFolder();

// `folder` joined with `name` by one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace tellaro
