/*
 * Keeps the folders in one function-local static. PrepareFolders fills it, creates the data folder
 * and returns a copy, and Folders reads it, so both paths are empty before PrepareFolders runs.
 * PrepareDataFiles writes the database template only when it is missing and the skin archive every
 * time.
 */
#include "app/startup.h"

#include "store/config_db.h"
#include "platform/folders.h"
#include "app/resource_file.h"

namespace tellaro {
namespace {

StartupFolders& MutableFolders() {
  static StartupFolders folders;
  return folders;
}

}  // namespace

StartupFolders PrepareFolders() {
  StartupFolders& folders = MutableFolders();
  folders.program_folder = ProgramFolder();
  folders.data_folder = DataFolder();
  EnsureDataFolder(folders.data_folder);
  return folders;
}

void PrepareDataFiles(const StartupFolders& folders) {
  WriteResourceFile(ConfigDbPath(folders.data_folder), ResourceId::kDatabaseTemplate, false);
  WriteResourceFile(JoinPath(folders.data_folder, kSkinArchiveName), ResourceId::kSkinArchive, true);
}

const StartupFolders& Folders() { return MutableFolders(); }

}  // namespace tellaro
