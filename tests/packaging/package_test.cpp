// The Debian packages as a user gets them (the phone, and the test service
// in a package of its own): built with cpack from this build,
// its control fields and contents read with dpkg-deb, its dependencies
// resolved by apt against this machine, and its own programs, unpacked, run:
// the service adds an account and the phone shows its window on an X server
// of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/read_file.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "tests/service/child_process.h"
#include "tests/ui/phone_environment.h"
#include "tests/ui/x_screen.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;
using service::testing::process_running;
using service::testing::spawn_phone;
using service::testing::spawn_process;
using service::testing::wait_process;

class DebianPackage : public ::testing::Test {
 protected:
  // Built once per test process: cpack strips and packs the whole build,
  // which takes seconds.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<TempFolder>();
    const pid_t cpack = spawn_process("cpack", {"--config", std::string(TELLARO_BINARY_DIR) + "/CPackConfig.cmake", "-B",
                                                scratch_->File("out")},
                                      scratch_->File("cpack.out"), scratch_->File("cpack.err"));
    if (cpack <= 0 || wait_process(cpack, 300s) != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_->File("out"))) {
      if (entry.path().extension() != ".deb") continue;
      const std::string name = entry.path().filename().string();
      (name.starts_with("tellaro-service_") ? service_package_ : package_) = entry.path().string();
    }
  }
  static void TearDownTestSuite() {
    package_.clear();
    service_package_.clear();
    scratch_.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(package_.empty() || service_package_.empty())
        << "cpack did not make both packages:\n"
        << ReadFile(scratch_->File("cpack.out")) << ReadFile(scratch_->File("cpack.err"));
  }

  // Runs a program to its end; its exit status, with its standard output in `out`.
  int Run(const std::string& program, const std::vector<std::string>& arguments, std::string* out = nullptr) {
    // Each run's output on its own: the child appends to the files.
    std::filesystem::remove(home_.File("run.out"));
    std::filesystem::remove(home_.File("run.err"));
    const pid_t pid = spawn_process(program, arguments, home_.File("run.out"), home_.File("run.err"));
    const int status = pid > 0 ? wait_process(pid, 120s) : -1;
    if (out) *out = ReadFile(home_.File("run.out"));
    if (status != 0) ADD_FAILURE() << program << " said:\n" << ReadFile(home_.File("run.err"));
    return status;
  }

  std::string Field(const std::string& name, const std::string& package = package_) {
    std::string value;
    Run("dpkg-deb", {"--field", package, name}, &value);
    return value;
  }

  // The paths a package puts on the system, each as " ./usr/...\n" in dpkg-deb's listing.
  std::string Contents(const std::string& package) {
    std::string contents;
    Run("dpkg-deb", {"--contents", package}, &contents);
    return contents;
  }

  static inline std::unique_ptr<TempFolder> scratch_;
  static inline std::string package_;
  static inline std::string service_package_;
  TempFolder home_;
};

TEST_F(DebianPackage, ThePhonesPackageCarriesItsEntryMetadataManualCopyrightAndEveryIcon) {
  EXPECT_EQ(Field("Package"), "tellaro\n");
  // Found by dpkg-shlibdeps from the programs' libraries.
  const std::string depends = Field("Depends");
  for (const char* library : {"libgtk-3-0", "libportaudio2", "libsqlite3-0", "libssl3", "libc6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
  }
  EXPECT_NE(Field("Recommends").find("fonts-wqy-microhei"), std::string::npos);
  // The test service is a package of its own, which the phone only suggests.
  EXPECT_EQ(Field("Suggests"), "tellaro-service\n");
  EXPECT_EQ(depends.find("tellaro-service"), std::string::npos) << depends;

  const std::string contents = Contents(package_);
  std::vector<std::string> expected = {"./usr/bin/tellaro", "./usr/share/applications/tellaro.desktop",
                                       "./usr/share/metainfo/org.tellaro.Tellaro.metainfo.xml",
                                       "./usr/share/man/man1/tellaro.1.gz", "./usr/share/doc/tellaro/copyright",
                                       "./usr/share/icons/hicolor/scalable/apps/tellaro.svg"};
  for (int size : {48, 64, 128, 256}) {
    expected.push_back("./usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                       "/apps/tellaro.png");
  }
  for (const std::string& path : expected) {
    EXPECT_NE(contents.find(" " + path + "\n"), std::string::npos) << path << " missing from:\n" << contents;
  }
  EXPECT_EQ(contents.find("tellaro-service"), std::string::npos) << contents;
}

TEST_F(DebianPackage, TheServicesPackageCarriesTheServiceItsManualAndCopyright) {
  EXPECT_EQ(Field("Package", service_package_), "tellaro-service\n");
  EXPECT_EQ(Field("Depends", service_package_).find("libgtk"), std::string::npos);
  const std::string contents = Contents(service_package_);
  for (const char* path : {"./usr/bin/tellaro-service", "./usr/share/man/man1/tellaro-service.1.gz",
                           "./usr/share/doc/tellaro-service/copyright"}) {
    EXPECT_NE(contents.find(std::string(" ") + path + "\n"), std::string::npos) << path << " missing from:\n"
                                                                              << contents;
  }
}

TEST_F(DebianPackage, AptCanInstallItHere) {
  std::string plan;
  ASSERT_EQ(
      Run("apt-get", {"install", "--simulate", "--no-install-recommends", package_, service_package_}, &plan), 0);
  EXPECT_NE(plan.find("Inst tellaro "), std::string::npos) << plan;
  EXPECT_NE(plan.find("Inst tellaro-service "), std::string::npos) << plan;
}

TEST_F(DebianPackage, ItsProgramsRunFromWhereItPutsThem) {
  const std::string root = home_.File("root");
  ASSERT_EQ(Run("dpkg-deb", {"--extract", package_, root}), 0);
  ASSERT_EQ(Run("dpkg-deb", {"--extract", service_package_, root}), 0);
  const std::string bin = root + "/usr/bin/";

  ASSERT_EQ(Run(bin + "tellaro-service", {"add-account", "2001", "pw", "5", "--data-dir", home_.File("service")}), 0);
  EXPECT_NE(ReadFile(home_.File("service/accounts")).find("2001"), std::string::npos);

  if (!ui::testing::XScreen::ServerInstalled()) GTEST_SKIP() << "Xvfb is not installed: the phone needs an X server";
  ui::testing::XScreen screen;
  ASSERT_TRUE(screen.Running());
  const SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  ui::testing::PointPhoneAt(screen, bus, home_.File("data"), home_.File("config"));

  const pid_t phone = spawn_phone(bin + "tellaro", {}, home_.File("phone.out"), home_.File("phone.err"));
  ASSERT_GT(phone, 0);
  bool shown = false;
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !shown && std::chrono::steady_clock::now() < deadline;) {
    shown = screen.FindWindow("Tellaro").has_value();
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shown) << ReadFile(home_.File("phone.err"));
  EXPECT_TRUE(process_running(phone));
  kill(phone, SIGTERM);
  wait_process(phone, 30s);
}

}  // namespace
}  // namespace tellaro::testing
