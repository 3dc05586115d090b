// The configuration database is deleted while the phone runs: calls still
// work, quitting says the settings cannot be saved and still works, nothing
// is written into the vanished file
// (SQLite refuses writes to a database whose file was unlinked, so no data
// goes where nobody will find it), and the next start makes a fresh database
// from the template.
#include <filesystem>

#include "store/account_row.h"
#include "store/config_db.h"
#include "app/startup.h"
#include "store/system_settings.h"
#include "support/phone_test.h"

namespace tellaro::testing {
namespace {

using DatabaseDeleted = PhoneAndService;

TEST_F(DatabaseDeleted, CallsAndQuitStillWorkAndTheNextStartMakesAFreshDatabase) {
  LogIn();
  const std::filesystem::path database = ConfigDbPath(home_.path());
  ASSERT_TRUE(std::filesystem::remove(database));

  CallAndWaitUntilConnected(kEchoNumber);
  HangUpAndWaitUntilFree();
  EXPECT_TRUE(WaitForSoundToSpeaker()) << "no busy tone after the call";
  EXPECT_TRUE(History().empty());
  EXPECT_TRUE(Account().Online());

  Settings().snd_tx_level = 55;
  desktop_.message_box.TakeShown();
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  // The settings have nowhere to go; the user quits all the same.
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  window_->ConfirmAndQuit();
  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text.rfind(window_->Text("uistr_cfg_not_saved"), 0), 0u) << shown[1].text;
  ASSERT_TRUE(backend_.QuitRequested());
  EXPECT_EQ(backend_.ExitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(database)) << "nothing writes the deleted file back";

  StartupFolders folders;
  folders.program_folder = "/usr/bin/";
  folders.data_folder = home_.path();
  PrepareDataFiles(folders);
  ASSERT_TRUE(std::filesystem::exists(database));
  ConfigDatabase fresh;
  ASSERT_TRUE(fresh.Open(database));
  int history_rows = -1;
  fresh.Query("select count(*) as n from history", {}, [&](const SqlRow& row) {
    history_rows = static_cast<int>(row.Number("n"));
  });
  EXPECT_EQ(history_rows, 0);
}

}  // namespace
}  // namespace tellaro::testing
