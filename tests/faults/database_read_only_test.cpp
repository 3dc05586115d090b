// The data folder and the configuration database are made read-only while
// the phone runs. A mode change of the file alone does not reach the
// connection the phone already holds open, so the folder goes read-only too
// (as `chmod -R a-w` would do it): SQLite then cannot make its journal and
// every write fails. Logging in and calls still work; an account that will
// not be remembered and a call whose history row cannot be written are told
// to the user instead of vanishing silently; quitting asks before it loses
// the settings, and once the folder is writable again they are saved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store/config_db.h"
#include "store/system_settings.h"
#include "support/phone_test.h"
#include "support/root_overrides.h"

namespace tellaro::testing {
namespace {

namespace fs = std::filesystem;

// Owner of the read-only files when the test runs as root: nobody.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class DatabaseReadOnly : public PhoneAndService {
 protected:
  void SetUp() override {
    // As root, file modes stop nobody. Every thread that writes the database
    // (this one and the stack's, which the window starts) must lack the
    // overrides, so they go before the phone starts.
    ASSERT_TRUE(DropRootOverrides()) << std::strerror(errno);
    PhoneAndService::SetUp();
  }

  // The folder is writable again before the quit, so that the quit does not
  // ask, even after a failure in the middle of the test.
  void TearDown() override {
    RestoreRootOverrides();
    MakeWritable();
    PhoneAndService::TearDown();
  }

  // Makes the data folder and the database read-only for this process;
  // false when the process can write there all the same.
  bool MakeReadOnly() {
    const fs::path folder = home_.path();
    const fs::path database = ConfigDbPath(home_.path());
    // Modes first: without CAP_FOWNER only the owner may change them.
    if (chmod(database.c_str(), 0444) != 0 || chmod(folder.c_str(), 0555) != 0) return false;
    if (geteuid() == 0) {
      if (chown(database.c_str(), kOtherUser, kOtherGroup) != 0) return false;
      if (chown(folder.c_str(), kOtherUser, kOtherGroup) != 0) return false;
    }
    const fs::path probe = folder / "probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return errno == EACCES;
    close(fd);
    unlink(probe.c_str());
    return false;
  }

  // Gives the folder back to this process (the database file stays
  // read-only: the open connection writes through it all the same).
  void MakeWritable() {
    const fs::path folder = home_.path();
    if (geteuid() == 0) {
      // Owners first (CAP_CHOWN was never dropped), then the owner's modes.
      EXPECT_EQ(chown(folder.c_str(), 0, 0), 0) << std::strerror(errno);
      EXPECT_EQ(chown(ConfigDbPath(home_.path()).c_str(), 0, 0), 0) << std::strerror(errno);
    }
    EXPECT_EQ(chmod(folder.c_str(), 0700), 0) << std::strerror(errno);
  }

  int StoredSpeakerLevel() {
    ConfigDatabase db;
    if (!db.Open(ConfigDbPath(home_.path()))) return -1;
    return LoadSettings(db, home_.path()).snd_tx_level;
  }
};

TEST_F(DatabaseReadOnly, LoginAndCallsGoOnLostWritesAreToldAndQuittingAsksBeforeLosingSettings) {
  LogIn();
  if (!MakeReadOnly()) GTEST_SKIP() << "this process can write the data folder whatever its mode says";
  ASSERT_FALSE(ConfigDb().Exec("update system set snd_rx_level=77")) << "the database still takes writes";
  const std::string read_only_reason = ConfigDatabase::LastFailure();
  // The notices that start with the `key` text, each with the reason.
  auto notices = [&](std::string_view key) {
    const std::string lead = window_->Text(key);
    EXPECT_FALSE(lead.empty()) << key;
    int count = 0;
    for (const auto& balloon : desktop_.notifier.shown()) {
      if (balloon.text.rfind(lead, 0) != 0) continue;
      EXPECT_NE(balloon.text.find(read_only_reason), std::string::npos) << balloon.text;
      ++count;
    }
    return count;
  };

  // Logging in again works from memory; the account will not be remembered.
  const std::string registered = std::string("account ") + kUser + " registered";
  window_->engine()->LoginSubmit(kUser, kPassword, true);
  EXPECT_EQ(notices("uistr_acnt_not_saved"), 1);
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = service_.log();
    return log.find(registered) != log.rfind(registered) && Account().Online();
  })) << service_.log();

  CallAndWaitUntilConnected(kEchoNumber);
  HangUpAndWaitUntilFree();
  EXPECT_TRUE(WaitForSoundToSpeaker()) << "no busy tone after the call";
  EXPECT_TRUE(Account().Online());
  EXPECT_TRUE(History().empty()) << "a row appeared in a read-only database";
  EXPECT_TRUE(WaitFor([&] { return notices("uistr_his_not_saved") == 1; }, std::chrono::seconds(30), 0))
      << "nobody said the call is not in the history";

  // Quitting: the settings cannot be written, the user keeps the phone.
  Settings().snd_tx_level = 55;
  desktop_.message_box.TakeShown();
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  desktop_.message_box.QueueAnswer(platform::kIdNo);
  window_->ConfirmAndQuit();
  EXPECT_FALSE(backend_.QuitRequested());
  const auto shown = desktop_.message_box.TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text.rfind(window_->Text("uistr_cfg_not_saved"), 0), 0u) << shown[1].text;
  EXPECT_NE(shown[1].text.find(read_only_reason), std::string::npos) << shown[1].text;
  EXPECT_TRUE(shown[1].flags & platform::kMbIconError);

  // With the folder writable again, the same quit saves them.
  MakeWritable();
  desktop_.message_box.QueueAnswer(platform::kIdYes);
  window_->ConfirmAndQuit();
  ASSERT_TRUE(backend_.QuitRequested());
  EXPECT_EQ(desktop_.message_box.TakeShown().size(), 1u);
  EXPECT_EQ(StoredSpeakerLevel(), 55);
}

}  // namespace
}  // namespace tellaro::testing
