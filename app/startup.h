#pragma once

#include <string>

namespace tellaro {

inline constexpr char kSkinArchiveName[] = "quarvox_2.dat";

// Where the program keeps its things, worked out once at start-up.
struct StartupFolders {
  std::string program_folder;  // ends in '/'
  std::string data_folder;     // no trailing '/'
};

// Works out the folders and creates the data folder.
StartupFolders PrepareFolders();

// Puts the data files in place: the configuration database from its template
// when it is missing (an existing file is never replaced) and the skin archive
// at every start. A file that cannot be written has already been reported to
// the user; start-up goes on either way.
void PrepareDataFiles(const StartupFolders& folders);

// The process-wide folders, set by PrepareFolders.
const StartupFolders& Folders();

}  // namespace tellaro
