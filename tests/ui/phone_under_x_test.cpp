// The real phone on an X server of the test's own, driven through real X
// input as a person would: the window's shape and texts, dragging it by its
// title, logging in to the test service, a call to the echo number, and the
// confirmed quit; a hidden start with no tray host, the keypad, message boxes
// owned by their window, and the call history maximised by a double click;
// long values, stored texts with braces, the recent calls' Enter and a login
// name too long for the wire format.
// Screenshots of both panels are compared with references.
#include <gtest/gtest.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "store/config_db.h"
#include "app/startup.h"
#include "support/desktop_services.h"
#include "support/network_host.h"
#include "support/read_file.h"
#include "support/registrar_redirect.h"
#include "support/session_bus.h"
#include "support/sound_server.h"
#include "support/temp_folder.h"
#include "support/veth_link.h"
#include "tellaro/service_config.h"
#include "tests/service/child_process.h"
#include "tests/service/service_process.h"
#include "tests/stack/audio_probe.h"
#include "tests/ui/main_layout_places.h"
#include "tests/ui/phone_environment.h"
#include "tests/ui/x_screen.h"

namespace tellaro::ui::testing {
namespace {

using namespace std::chrono_literals;
using service::testing::process_running;
using service::testing::spawn_phone;
using service::testing::spawn_process;
using service::testing::wait_process;

constexpr const char* kUser = "2001";
constexpr const char* kPassword = "x-s3cret";
// The longest name the wire format carries, in wide letters.
const std::string kLongUser(31, 'w');
constexpr int kWidth = 280;
constexpr int kHeight = 430;

std::string Reference(const std::string& name) {
  return std::string(TELLARO_SOURCE_DIR) + "/tests/ui/reference/" + name;
}

using tellaro::testing::ReadFile;

class PhoneUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XScreen::ServerInstalled()) GTEST_SKIP() << "Xvfb is not installed: this test needs an X server";
    gchar* xdotool = g_find_program_in_path("xdotool");
    ASSERT_NE(xdotool, nullptr) << "xdotool is not installed";
    g_free(xdotool);

    screen_ = std::make_unique<XScreen>();
    ASSERT_TRUE(screen_->Running());
    // A message bus of the test's own, so the phone finds no tray host.
    bus_ = std::make_unique<tellaro::testing::SessionBus>();
    ASSERT_FALSE(bus_->address().empty());

    ASSERT_EQ(service_.add_account(kUser, kPassword, "12.5"), 0);
    ASSERT_EQ(service_.add_account(kLongUser, kPassword, "1234567.89"), 0);
    ASSERT_TRUE(service_.start({"--port", std::to_string(service::kRegistrarPort)}));

    places_ = MainLayoutPlaces(home_.path());
    ASSERT_EQ(places_.size(), 11u);
    places_.merge(MainPanelPlaces(home_.path(), {"acnt_balance", "stat_ext", "last_callhis_list", "btn_addr"}));
    ASSERT_EQ(places_.size(), 15u);

    // The phone's own data folder, with private ports so that it meets no other phone.
    data_home_ = home_.File("data");
    data_folder_ = data_home_ + "/tellaro";
    ASSERT_TRUE(PreparePhoneData(data_folder_));

    PointPhoneAt(*screen_, *bus_, data_home_, home_.File("config"));
    // In a sanitizer build: fontconfig keeps the patterns it matched for
    // Pango until the process ends, which is no leak of the phone.
    const std::string suppressions = home_.File("lsan.supp");
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  }

  void TearDown() override {
    if (phone_ > 0 && process_running(phone_)) {
      kill(phone_, SIGTERM);
      wait_process(phone_, 30s);
    }
  }

  void StartPhone() {
    phone_ = spawn_phone(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", {}, home_.File("phone.out"),
                         home_.File("phone.err"));
    ASSERT_GT(phone_, 0);
  }

  // Starts the phone once more, as a desktop does for a link; its exit status.
  int StartAgain(const std::vector<std::string>& arguments) {
    const pid_t again = spawn_phone(std::string(TELLARO_BINARY_DIR) + "/app/tellaro", arguments,
                                    home_.File("again.out"), home_.File("again.err"));
    return again > 0 ? wait_process(again, 60s) : -1;
  }

  void SetSetting(const std::string& assignment) {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(data_folder_)));
    ASSERT_TRUE(db.Exec("update system set " + assignment, {}));
  }

  void LogIn() {
    ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(window_.id)}));
    ClickOn("login_uname");
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", kUser}));
    ClickOn("login_upwd");
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", kPassword}));
    ClickOn("login_submit");
    ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log();
  }

  // Waits until the phone's window stands in the middle of the 1280 x 800
  // screen, which has no panels, or the phone has ended; whether it stands
  // there. The window may first appear where it was created.
  bool WaitForTheCentredWindow() {
    const auto centred = [&] { return window_.x == (1280 - kWidth) / 2 && window_.y == (800 - kHeight) / 2; };
    WaitFor([&] {
      if (auto found = screen_->FindWindow("Tellaro")) window_ = *found;
      return centred() || !process_running(phone_);
    });
    return centred();
  }

  // Starts the phone, waits for its window in the middle of the screen, logs
  // in and waits until the main panel has replaced the login panel.
  void StartPhoneAndLogIn() {
    StartPhone();
    ASSERT_TRUE(WaitForTheCentredWindow()) << ReadFile(home_.File("phone.err"));
    MovePointerAway();
    const auto login = SettledScreenshot();
    ASSERT_TRUE(login);
    LogIn();
    MovePointerAway();
    ASSERT_TRUE(WaitFor([&] {
      const auto main_panel = SettledScreenshot();
      return main_panel && DifferentFraction(*main_panel, *login) > 0.05;
    })) << "the main panel did not replace the login panel";
  }

  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  // Runs xdotool with `arguments`; true when it succeeded.
  bool XDoTool(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn_process("xdotool", arguments, home_.File("xdotool.out"), home_.File("xdotool.err"));
    return pid > 0 && wait_process(pid, 60s) == 0;
  }

  // Screen point of the middle of a control of the main window.
  std::pair<int, int> Middle(const std::string& name) {
    const kit::Rect& r = places_.at(name);
    return {window_.x + (r.left + r.right) / 2, window_.y + (r.top + r.bottom) / 2};
  }
  void ClickOn(const std::string& name) {
    const auto [x, y] = Middle(name);
    ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"})) << name;
  }
  void MovePointerAway() { ASSERT_TRUE(XDoTool({"mousemove", "--sync", "1", "1"})); }

  std::optional<Screenshot> CaptureWindow() {
    if (auto found = screen_->FindWindow("Tellaro")) window_ = *found;
    return screen_->Capture(window_.x, window_.y, kWidth, kHeight);
  }

  // Waits until the window shows the same picture across a few status
  // ticks, and returns that picture.
  std::optional<Screenshot> SettledScreenshot() {
    std::optional<Screenshot> last;
    int same = 0;
    const bool settled = WaitFor([&] {
      std::optional<Screenshot> now = CaptureWindow();
      if (now && last && DifferentFraction(*now, *last, 0) == 0.0) {
        ++same;
      } else {
        same = 0;
      }
      last = std::move(now);
      if (same < 3) std::this_thread::sleep_for(500ms);
      return same >= 3;
    });
    return settled ? last : std::nullopt;
  }

  // Compares with a committed reference; TELLARO_UPDATE_REFERENCE rewrites it.
  void ExpectLooksLike(const Screenshot& shot, const std::string& name, const std::string& text_control) {
    const std::string reference = Reference(name);
    if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
      ASSERT_TRUE(shot.SavePng(reference));
    }
    const std::string actual = home_.File(name);
    shot.SavePng(actual);
    const auto want = Screenshot::LoadPng(reference);
    ASSERT_TRUE(want) << reference;
    EXPECT_LT(DifferentFraction(shot, *want), 0.005) << "compare " << actual << " with " << reference;
    // Glyphs drawn as empty boxes would change the text's own pixels most.
    const kit::Rect& r = places_.at(text_control);
    EXPECT_LT(DifferentFraction(shot, *want, r.left, r.top, r.Width(), r.Height()), 0.02)
        << "text of " << text_control << ": compare " << actual << " with " << reference;
  }

  // The part of `shot` that `place` covers.
  static Screenshot Region(const Screenshot& shot, const kit::Rect& place) {
    Screenshot part;
    part.width = place.Width();
    part.height = place.Height();
    for (int y = place.top; y < place.bottom; ++y)
      for (int x = place.left; x < place.right; ++x) part.pixels.push_back(shot.At(x, y));
    return part;
  }

  // Compares the place of `control` with a committed reference of that place alone.
  void ExpectControlLooksLike(const Screenshot& shot, const std::string& control, const std::string& name) {
    const Screenshot part = Region(shot, places_.at(control));
    const std::string reference = Reference(name);
    if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
      ASSERT_TRUE(part.SavePng(reference));
    }
    const std::string actual = home_.File(name);
    part.SavePng(actual);
    const auto want = Screenshot::LoadPng(reference);
    ASSERT_TRUE(want) << reference;
    EXPECT_LT(DifferentFraction(part, *want), 0.02) << control << ": compare " << actual << " with " << reference;
  }

  // Waits for the main window where the phone first shows it.
  void WaitForMainWindow() {
    ASSERT_TRUE(WaitFor([&] {
      if (auto found = screen_->FindWindow("Tellaro")) window_ = *found;
      return window_.id != 0 || !process_running(phone_);
    }));
    ASSERT_NE(window_.id, 0u) << "the phone ended early";
  }

  // Logs in with the keyboard: name, password and Enter, and waits for the main panel.
  void LogInWithEnter(const std::string& user = kUser) {
    // The form is filled from the stored account once the window has settled.
    MovePointerAway();
    ASSERT_TRUE(SettledScreenshot());
    ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(window_.id)}));
    ClickOn("login_uname");
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", user}));
    ClickOn("login_upwd");
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", kPassword}));
    MovePointerAway();
    const std::optional<Screenshot> login = CaptureWindow();
    ASSERT_TRUE(login);
    ASSERT_TRUE(XDoTool({"key", "Return"}));
    ASSERT_TRUE(service_.wait_for_log("account " + user + " registered")) << service_.log();
    ASSERT_TRUE(WaitFor([&] {
      const std::optional<Screenshot> now = CaptureWindow();
      return now && DifferentFraction(*now, *login) > 0.05;
    })) << "the main panel did not replace the login panel";
  }

  // Whether the focus ring (a dotted line in the window's black text colour
  // two pixels inside the control) is on the control's top edge.
  bool RingOn(const std::string& name) {
    const std::optional<Screenshot> shot = CaptureWindow();
    if (!shot) return false;
    const kit::Rect& r = places_.at(name);
    int dots = 0;
    for (int x = r.left + 3; x < r.right - 3; ++x) dots += shot->At(x, r.top + 2) == 0x000000u;
    return dots >= (r.Width() - 6) / 3;
  }

  // Presses Tab until `name` shows the focus ring; false when forty stops,
  // more than the window has, never reach it.
  bool TabToRing(const std::string& name) {
    for (int stop = 0; stop < 40; ++stop) {
      if (!XDoTool({"key", "Tab"})) return false;
      if (WaitFor([&] { return RingOn(name); }, 1s)) return true;
    }
    return false;
  }

  // A message box: the one window without a title that is larger than a tool tip.
  std::optional<XWindowInfo> MessageBox() {
    for (const XWindowInfo& window : screen_->FindWindows(""))
      if (window.width >= 150 && window.height >= 60) return window;
    return std::nullopt;
  }

  void ExpectCentredOn(const XWindowInfo& box, const XWindowInfo& owner) {
    EXPECT_NEAR(box.x + box.width / 2, owner.x + owner.width / 2, 2) << box.x << "," << box.y;
    EXPECT_NEAR(box.y + box.height / 2, owner.y + owner.height / 2, 2) << box.x << "," << box.y;
  }

  // The length column of the newest history row; -1 without rows.
  int LastCallLength() {
    int length = -1;
    ConfigDatabase db;
    if (!db.Open(ConfigDbPath(data_folder_))) return length;
    db.Query("select length from history order by id", {},
             [&](const SqlRow& row) { length = std::stoi(row.TextOr("length")); });
    db.Close();
    return length;
  }

  std::string History() {
    std::string rows;
    ConfigDatabase db;
    if (!db.Open(ConfigDbPath(data_folder_))) return rows;
    db.Query("select * from history order by id", {}, [&](const SqlRow& row) {
      rows += row.TextOr("number") + "/" + row.TextOr("type") + "/" + row.TextOr("answered") + ";";
    });
    db.Close();
    return rows;
  }

  tellaro::testing::TempFolder home_;
  std::unique_ptr<XScreen> screen_;
  std::unique_ptr<tellaro::testing::SessionBus> bus_;
  service::testing::ServiceProcess service_;
  std::map<std::string, kit::Rect> places_;
  std::string data_home_;
  std::string data_folder_;
  pid_t phone_ = -1;
  XWindowInfo window_;
};

TEST_F(PhoneUnderX, ABorderlessRoundedWindowLogsInCallsTheEchoNumberAndQuits) {
  StartPhone();
  const bool centred = WaitForTheCentredWindow();
  ASSERT_NE(window_.id, 0u) << "the phone ended early";
  EXPECT_TRUE(centred) << window_.x << "," << window_.y;
  EXPECT_EQ(window_.width, kWidth);
  EXPECT_EQ(window_.height, kHeight);
  EXPECT_EQ(window_.border_width, 0);
  EXPECT_FALSE(window_.wants_decorations) << "the layout draws the title bar";

  MovePointerAway();
  auto login = SettledScreenshot();
  ASSERT_TRUE(login);
  // Rounded: the corners show the black screen behind, not the title bar.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}}) {
    EXPECT_EQ(login->At(x, y), 0x000000u) << x << "," << y;
  }
  EXPECT_NE(login->At(kWidth / 2, 0), 0x000000u);
  EXPECT_NE(login->At(kWidth / 2, 0), login->At(0, 0));
  ExpectLooksLike(*login, "phone_login.png", "login_submit");

  // Dragged by the title bar, the window follows the pointer.
  const int start_x = window_.x;
  const int start_y = window_.y;
  ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(start_x + 100), std::to_string(start_y + 12),
                       "mousedown", "1"}));
  ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(start_x + 130), std::to_string(start_y + 32)}));
  ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(start_x + 160), std::to_string(start_y + 52),
                       "mouseup", "1"}));
  ASSERT_TRUE(WaitFor([&] {
    if (auto found = screen_->FindWindow("Tellaro")) window_ = *found;
    return window_.x == start_x + 60 && window_.y == start_y + 40;
  })) << window_.x << "," << window_.y;

  // Log in through the keyboard and the mouse.
  LogIn();
  MovePointerAway();
  std::optional<Screenshot> main_panel;
  ASSERT_TRUE(WaitFor([&] {
    main_panel = SettledScreenshot();
    return main_panel && DifferentFraction(*main_panel, *login) > 0.05;
  })) << "the main panel did not replace the login panel";
  ExpectLooksLike(*main_panel, "phone_main.png", "btn_dial");

  // Call the echo number from the keyboard, then hang up.
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
  ASSERT_TRUE(WaitFor([&] { return History() == "600/1/1;"; })) << History();
  ClickOn("btn_hang");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();

  // Quitting asks first: Escape answers No and the phone runs on.
  ClickOn("closebtn");
  ASSERT_TRUE(WaitFor([&] { return screen_->TopWindowTitles().size() >= 2; }));
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  ASSERT_TRUE(WaitFor([&] { return screen_->TopWindowTitles().size() == 1; }));
  EXPECT_TRUE(process_running(phone_));
  // Yes ends it with exit code 0.
  ClickOn("closebtn");
  ASSERT_TRUE(WaitFor([&] { return screen_->TopWindowTitles().size() >= 2; }));
  ASSERT_TRUE(XDoTool({"key", "alt+y"}));
  EXPECT_EQ(wait_process(phone_, 60s), 0) << ReadFile(home_.File("phone.err"));
  phone_ = -1;
}

TEST_F(PhoneUnderX, TabWalksTheLoginFormShowingTheFocusAndSpaceOnTheLoginButtonLogsIn) {
  StartPhone();
  WaitForMainWindow();
  MovePointerAway();
  ASSERT_TRUE(SettledScreenshot());
  ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(window_.id)}));
  ClickOn("login_uname");
  MovePointerAway();
  ASSERT_TRUE(XDoTool({"type", "--delay", "30", kUser}));
  // The password reaches its field only if Tab moved the focus there.
  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  ASSERT_TRUE(XDoTool({"type", "--delay", "30", kPassword}));
  EXPECT_FALSE(RingOn("login_rmbpwd"));
  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  EXPECT_TRUE(WaitFor([&] { return RingOn("login_rmbpwd"); })) << "the remember box shows no focus";
  ASSERT_TRUE(XDoTool({"key", "Tab", "Tab"}));
  EXPECT_TRUE(WaitFor([&] { return RingOn("login_submit") && !RingOn("login_rmbpwd"); }))
      << "the login button shows no focus";
  ASSERT_TRUE(XDoTool({"key", "space"}));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log();
}

TEST_F(PhoneUnderX, TheKeyboardAloneLogsInCallsHangsUpAndQuits) {
  StartPhone();
  WaitForMainWindow();
  MovePointerAway();
  const std::optional<Screenshot> login = SettledScreenshot();
  ASSERT_TRUE(login);
  ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(window_.id)}));

  // Edits show the focus by their caret, not the ring: find the remember box
  // after them, then step back to the account field.
  ASSERT_TRUE(TabToRing("login_rmbpwd")) << "Tab never reached the remember box";
  ASSERT_TRUE(XDoTool({"key", "shift+Tab", "shift+Tab"}));
  ASSERT_TRUE(XDoTool({"type", "--delay", "30", kUser}));
  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  ASSERT_TRUE(XDoTool({"type", "--delay", "30", kPassword}));
  // Enter in the form presses its default button, the login.
  ASSERT_TRUE(XDoTool({"key", "Return"}));
  ASSERT_TRUE(service_.wait_for_log("account 2001 registered")) << service_.log();
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<Screenshot> shot = SettledScreenshot();
    return shot && DifferentFraction(*shot, *login) > 0.05;
  })) << "the main panel did not replace the login panel";

  // On the main panel the digits dial, Enter calls and Escape hangs up.
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0", "Return"}));
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();

  // The close button is a stop too: Space asks, and Alt+Y answers yes.
  ASSERT_TRUE(TabToRing("closebtn")) << "Tab never reached the close button";
  ASSERT_TRUE(XDoTool({"key", "space"}));
  ASSERT_TRUE(WaitFor([&] { return screen_->TopWindowTitles().size() >= 2; }));
  ASSERT_TRUE(XDoTool({"key", "alt+y"}));
  EXPECT_EQ(wait_process(phone_, 60s), 0) << ReadFile(home_.File("phone.err"));
  phone_ = -1;
}

TEST_F(PhoneUnderX, ASecondStartHandsItsTelLinkToTheHiddenPhoneWhichDialsItOnlyWhenAsked) {
  SetSetting("hidestart=1");
  StartPhone();
  ASSERT_TRUE(WaitFor([&] { return bus_->NameOwned("org.tellaro.Tellaro") || !process_running(phone_); }));
  ASSERT_TRUE(process_running(phone_)) << ReadFile(home_.File("phone.err"));
  EXPECT_FALSE(screen_->FindWindow("Tellaro")) << "the phone should have started hidden";

  // The second start hands the link over and ends; the first shows itself.
  EXPECT_EQ(StartAgain({"tel:600"}), 0) << ReadFile(home_.File("again.err"));
  ASSERT_TRUE(WaitForTheCentredWindow()) << "the hidden phone did not show itself in the middle of the screen";
  EXPECT_EQ(screen_->TopWindowTitles().size(), 1u) << "a second phone runs";

  // The number waits in the display through the login and is dialled only by the dial button.
  MovePointerAway();
  ASSERT_TRUE(SettledScreenshot());
  LogIn();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(service_.log().find("call from 2001"), std::string::npos) << service_.log();
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
  ClickOn("btn_hang");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
  // The ended call clears the display once more after its busy tone.
  std::this_thread::sleep_for(3s);

  // A SIP link's user part, handed to the phone that shows its window.
  EXPECT_EQ(StartAgain({"sip:602@example.net"}), 0) << ReadFile(home_.File("again.err"));
  std::this_thread::sleep_for(1s);
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("INVITE sip:602@")) << service_.log();
  EXPECT_TRUE(process_running(phone_));
}

TEST_F(PhoneUnderX, SigtermDuringACallHangsUpUnregistersAndEndsTheProcess) {
  ASSERT_NO_FATAL_FAILURE(StartPhoneAndLogIn());
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();

  kill(phone_, SIGTERM);
  EXPECT_EQ(wait_process(phone_, 30s), 0) << ReadFile(home_.File("phone.err"));
  phone_ = -1;
  EXPECT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
  EXPECT_TRUE(service_.wait_for_log("account 2001 unregistered")) << service_.log();
}

// `seconds` of what the device plays, at 16 kHz mono, recorded with parec.
std::vector<std::int16_t> RecordFrom(const std::string& device, int seconds) {
  const std::string raw =
      service::testing::read_output("timeout", {std::to_string(seconds), "parec", "--device=" + device, "--raw",
                                                "--format=s16le", "--rate=16000", "--channels=1"});
  std::vector<std::int16_t> samples(raw.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

TEST_F(PhoneUnderX, TheEchoNumbersCallGoesThroughTheSoundServerAndTheMicrophoneIsClosedWhileIdle) {
  // The microphone plays 1000 Hz; the speaker is a null sink whose monitor
  // holds what the phone plays: the far end's echo of that tone.
  tellaro::testing::SoundServer sound;
  ASSERT_TRUE(sound.Start()) << sound.Log();
  ASSERT_NO_FATAL_FAILURE(StartPhoneAndLogIn());
  const auto no_streams = [&] { return sound.ShortList("source-outputs").empty() && sound.ShortList("sink-inputs").empty(); };
  ASSERT_TRUE(WaitFor(no_streams, 30s)) << sound.Pactl({"list", "source-outputs"});
  EXPECT_FALSE(WaitFor([&] { return !no_streams(); }, 3s)) << sound.Pactl({"list", "source-outputs"});

  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
  ASSERT_TRUE(WaitFor([&] { return sound.ShortList("source-outputs").size() == 1; }, 30s));
  EXPECT_NE(sound.Pactl({"list", "sink-inputs"}).find("application.name = \"Tellaro\""), std::string::npos);
  // Sent through the microphone's stream, echoed, played through the speaker's.
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<std::int16_t> played = RecordFrom("speaker_one.monitor", 2);
        return played.size() > 8000 && stack::test::ToneAmplitude(std::span(played).last(8000), 1000.0, 16000) > 300.0;
      },
      60s));
  ClickOn("btn_hang");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
  EXPECT_TRUE(WaitFor(no_streams, 30s)) << sound.Pactl({"list", "source-outputs"});
}

// The tray item's Status property, read as a tray host does.
std::string TrayStatus(tellaro::testing::DesktopServices& desktop) {
  GVariant* value = desktop.ItemProperty("org.kde.StatusNotifierItem", "/StatusNotifierItem", "Status");
  if (!value) return "";
  std::string status = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
  g_variant_unref(value);
  return status;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(PhoneUnderX, ARingingCallIsAnsweredFromItsNotificationAndAMissedOneKeepsTheTrayAskingForAttention) {
  tellaro::testing::DesktopServices desktop(bus_->address());
  ASSERT_TRUE(desktop.Running());
  // The service calls back soon, and gives up ringing after a while.
  service_.stop();
  ASSERT_TRUE(service_.start({"--port", std::to_string(service::kRegistrarPort), "--callback-delay", "1",
                              "--callback-ring", "8"}));
  StartPhone();
  WaitForMainWindow();
  LogInWithEnter();
  ASSERT_TRUE(WaitFor([&] { return TrayStatus(desktop) == "Active"; })) << TrayStatus(desktop);
  using Notification = tellaro::testing::DesktopServices::Notification;
  auto incoming = [&](std::size_t nth) -> std::optional<Notification> {
    std::size_t seen = 0;
    for (const Notification& n : desktop.Notified())
      if (n.actions.size() == 6 && ++seen == nth) return n;
    return std::nullopt;
  };

  // 604 declines and calls back: the ringing call shows a notification with its buttons.
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "4"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("calling 2001 back at")) << service_.log();
  std::optional<Notification> ringing;
  ASSERT_TRUE(WaitFor([&] { return (ringing = incoming(1)).has_value(); })) << ReadFile(home_.File("phone.err"));
  EXPECT_EQ(ringing->summary, "来电请求");
  EXPECT_EQ(ringing->body, "604");
  EXPECT_EQ(ringing->actions, (std::vector<std::string>{"default", "Tellaro", "answer", "接听", "decline", "拒接"}));
  EXPECT_EQ(ringing->timeout, 0);
  EXPECT_EQ(TrayStatus(desktop), "NeedsAttention");
  GVariant* attention_icon =
      desktop.ItemProperty("org.kde.StatusNotifierItem", "/StatusNotifierItem", "AttentionIconPixmap");
  ASSERT_NE(attention_icon, nullptr);
  EXPECT_GT(g_variant_n_children(attention_icon), 0u);
  g_variant_unref(attention_icon);

  // Answer on the notification connects the call, withdraws the notification and calms the tray.
  desktop.InvokeAction(ringing->id, "answer");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 connected")) << service_.log();
  EXPECT_TRUE(WaitFor([&] { return TrayStatus(desktop) == "Active"; })) << TrayStatus(desktop);
  const auto closed = [&](guint32 id) {
    const std::vector<guint32> ids = desktop.Closed();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  EXPECT_TRUE(WaitFor([&] { return closed(ringing->id); }));
  ClickOn("btn_hang");
  ASSERT_TRUE(WaitFor([&] { return Count(service_.log(), "call of 2001 ended") == 1; })) << service_.log();
  // The ended call clears the display after its busy tone.
  std::this_thread::sleep_for(3s);

  // A call-back nobody answers: withdrawn when the caller gives up, and a missed-call notification stays.
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "4"}));
  ClickOn("btn_dial");
  std::optional<Notification> second;
  ASSERT_TRUE(WaitFor([&] { return (second = incoming(2)).has_value(); })) << service_.log();
  EXPECT_EQ(TrayStatus(desktop), "NeedsAttention");
  ASSERT_TRUE(WaitFor([&] { return closed(second->id); })) << service_.log();
  std::optional<Notification> missed;
  ASSERT_TRUE(WaitFor([&] {
    for (const Notification& n : desktop.Notified())
      if (n.summary == "未接来电") missed = n;
    return missed.has_value();
  }));
  EXPECT_EQ(missed->body, "604");
  EXPECT_EQ(missed->actions, (std::vector<std::string>{"default", "Tellaro"}));
  EXPECT_EQ(TrayStatus(desktop), "NeedsAttention") << "the missed call was not seen yet";

  // A click on it shows the window, which ends the tray's call for attention.
  desktop.InvokeAction(missed->id, "default");
  EXPECT_TRUE(WaitFor([&] { return TrayStatus(desktop) == "Active"; })) << TrayStatus(desktop);
  EXPECT_TRUE(process_running(phone_));
}

// One entry of a dbusmenu layout: its id, label and type.
struct MenuEntry {
  gint32 id = 0;
  std::string label;
  std::string type;
};

// The top entries of the tray item's dbusmenu, read as a tray host does; nothing when it cannot be read.
std::optional<std::vector<MenuEntry>> TrayMenu(tellaro::testing::DesktopServices& desktop, std::string* path) {
  GVariant* menu = desktop.ItemProperty("org.kde.StatusNotifierItem", "/StatusNotifierItem", "Menu");
  if (!menu) return std::nullopt;
  *path = g_variant_get_string(menu, nullptr);
  g_variant_unref(menu);
  GVariant* layout = desktop.CallItem(path->c_str(), "com.canonical.dbusmenu", "GetLayout",
                                      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!layout) return std::nullopt;
  std::vector<MenuEntry> entries;
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
    entries.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  return entries;
}

TEST_F(PhoneUnderX, TheTrayMenuOverDbusmenuIsEmptyBeforeLoginAndItsQuitEndsThePhoneAfterTheQuestion) {
  tellaro::testing::DesktopServices desktop(bus_->address());
  ASSERT_TRUE(desktop.Running());
  StartPhone();
  WaitForMainWindow();
  std::string path;
  std::optional<std::vector<MenuEntry>> menu;
  ASSERT_TRUE(WaitFor([&] { return (menu = TrayMenu(desktop, &path)).has_value(); }))
      << ReadFile(home_.File("phone.err"));
  EXPECT_EQ(path, "/MenuBar");
  EXPECT_TRUE(menu->empty()) << "no commands before login";

  LogInWithEnter();
  ASSERT_TRUE(WaitFor([&] { return (menu = TrayMenu(desktop, &path)) && menu->size() == 5; }));
  std::vector<std::string> labels;
  for (const MenuEntry& entry : *menu) labels.push_back(entry.type == "separator" ? "-" : entry.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"配置(_C)", "充值", "关于(_A)", "-", "退出(_Q)"}));

  // The host shows its menu, and the user clicks Quit: the phone asks, and Yes ends it.
  ASSERT_EQ(screen_->TopWindowTitles().size(), 1u);
  GVariant* about = desktop.CallItem(path.c_str(), "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0));
  ASSERT_NE(about, nullptr);
  g_variant_unref(about);
  GVariant* clicked = desktop.CallItem(path.c_str(), "com.canonical.dbusmenu", "Event",
                                       g_variant_new("(isvu)", menu->back().id, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(clicked, nullptr);
  g_variant_unref(clicked);
  ASSERT_TRUE(WaitFor([&] { return screen_->TopWindowTitles().size() >= 2; })) << "no question was asked";
  ASSERT_TRUE(XDoTool({"key", "alt+y"}));
  EXPECT_EQ(wait_process(phone_, 60s), 0) << ReadFile(home_.File("phone.err"));
  phone_ = -1;
  EXPECT_TRUE(service_.wait_for_log("account 2001 unregistered")) << service_.log();
}

TEST_F(PhoneUnderX, LogoutDuringACallHangsUpUnregistersAnswersTheSessionManagerAndEndsTheProcess) {
  tellaro::testing::DesktopServices desktop(bus_->address());
  ASSERT_TRUE(desktop.Running());
  StartPhone();
  WaitForMainWindow();
  ASSERT_TRUE(WaitFor([&] { return desktop.ClientRegistered(); })) << ReadFile(home_.File("phone.err"));
  LogInWithEnter();
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();

  desktop.EndSession();
  EXPECT_EQ(wait_process(phone_, 30s), 0) << ReadFile(home_.File("phone.err"));
  phone_ = -1;
  EXPECT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
  EXPECT_TRUE(service_.wait_for_log("account 2001 unregistered")) << service_.log();
  // Asked whether the session may end, and told that the phone is done.
  EXPECT_EQ(desktop.EndSessionResponses(), 2);
}

TEST_F(PhoneUnderX, AnEnglishLocaleShowsTheEnglishPanels) {
  PointPhoneAt(*screen_, *bus_, data_home_, home_.File("config"), "en_GB.UTF-8");
  StartPhone();
  ASSERT_TRUE(WaitForTheCentredWindow()) << ReadFile(home_.File("phone.err"));
  MovePointerAway();
  const auto login = SettledScreenshot();
  ASSERT_TRUE(login);
  ExpectLooksLike(*login, "phone_login_en.png", "login_submit");
  const auto chinese = Screenshot::LoadPng(Reference("phone_login.png"));
  ASSERT_TRUE(chinese);
  EXPECT_GT(DifferentFraction(*login, *chinese), 0.01) << "the English login panel looks like the Chinese one";

  LogIn();
  MovePointerAway();
  std::optional<Screenshot> main_panel;
  ASSERT_TRUE(WaitFor([&] {
    main_panel = SettledScreenshot();
    return main_panel && DifferentFraction(*main_panel, *login) > 0.05;
  })) << "the main panel did not replace the login panel";
  ExpectLooksLike(*main_panel, "phone_main_en.png", "btn_dial");
}

TEST_F(PhoneUnderX, StartedHiddenWithNoTrayHostTheWindowStillAppears) {
  // The test's bus has no StatusNotifierWatcher: no tray icon could bring a hidden window back.
  SetSetting("hidestart=1");
  StartPhone();
  EXPECT_TRUE(WaitFor([&] { return screen_->FindWindow("Tellaro").has_value() || !process_running(phone_); }));
  ASSERT_TRUE(process_running(phone_)) << ReadFile(home_.File("phone.err"));
  // Shown iconified, which an X server without a window manager leaves on screen.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(WaitFor([&] { return screen_->FindWindow("Tellaro").has_value(); }, 10s));
}

TEST_F(PhoneUnderX, DialsWithTheKeypadAndClearsTheHistoryInADialogMaximisedByDoubleClick) {
  StartPhone();
  WaitForMainWindow();
  LogInWithEnter();

  // With NumLock on, the keypad's digits dial.
  ASSERT_TRUE(XDoTool({"key", "Num_Lock"}));
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "KP_6", "KP_0", "KP_0"}));
  ASSERT_TRUE(XDoTool({"key", "Num_Lock"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
  ClickOn("btn_hang");
  ASSERT_TRUE(service_.wait_for_log("call of 2001 ended")) << service_.log();
  ASSERT_TRUE(WaitFor([&] { return History() == "600/1/1;"; })) << History();

  // The quit question belongs to the main window: it shows centred on it.
  ClickOn("closebtn");
  std::optional<XWindowInfo> box;
  ASSERT_TRUE(WaitFor([&] { return (box = MessageBox()).has_value(); }));
  ExpectCentredOn(*box, window_);
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  ASSERT_TRUE(WaitFor([&] { return !MessageBox(); }));

  ClickOn("btn_his");
  XWindowInfo dialog;
  ASSERT_TRUE(WaitFor([&] {
    for (const XWindowInfo& window : screen_->FindWindows("Tellaro"))
      if (window.width == 800) dialog = window;
    return dialog.id != 0;
  }));
  // A double click on the title, over the title's own text, fills the work area from its corner.
  ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(dialog.x + 60), std::to_string(dialog.y + 15),
                       "click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(WaitFor([&] {
    for (const XWindowInfo& window : screen_->FindWindows("Tellaro"))
      if (window.id == dialog.id) dialog = window;
    return dialog.x == 0 && dialog.y == 0 && dialog.width == 1280 && dialog.height == 800;
  }, 10s)) << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height;

  // Clearing asks first, in a box of the dialog: No keeps the call, Yes clears it.
  const auto places = DialogLayoutPlaces(home_.path(), "dlg_his_cs.xml", {1280, 800}, {"his_clear"});
  ASSERT_EQ(places.count("his_clear"), 1u);
  const kit::Rect& clear = places.at("his_clear");
  const std::vector<std::string> click_clear{"mousemove", "--sync", std::to_string((clear.left + clear.right) / 2),
                                             std::to_string((clear.top + clear.bottom) / 2), "click", "1"};
  ASSERT_TRUE(XDoTool(click_clear));
  ASSERT_TRUE(WaitFor([&] { return (box = MessageBox()).has_value(); }, 10s)) << "no question was asked";
  ExpectCentredOn(*box, dialog);
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  ASSERT_TRUE(WaitFor([&] { return !MessageBox(); }));
  EXPECT_EQ(History(), "600/1/1;");
  ASSERT_TRUE(XDoTool(click_clear));
  ASSERT_TRUE(WaitFor([&] { return MessageBox().has_value(); }, 10s));
  ASSERT_TRUE(XDoTool({"key", "alt+y"}));
  EXPECT_TRUE(WaitFor([&] { return History().empty(); }, 10s)) << History();
}

// Values too long for their place show whole, smaller or visibly cut, and
// stored texts show as typed, never as markup: a 31-character account name
// after its status icon, a balance of 1234567.89, 30 digits in the dial
// display, a contact's number 60{b}3 in the address book. Enter in the
// recent calls puts the number in the dial display and dials nothing.
TEST_F(PhoneUnderX, LongValuesAndStoredTextsShowAsTheyAreAndEnterInTheRecentCallsOnlyPicksTheNumber) {
  {
    ConfigDatabase db;
    ASSERT_TRUE(db.Open(ConfigDbPath(data_folder_)));
    ASSERT_TRUE(db.Exec("insert into addr(name, phone, type) values('Braces', '60{b}3', 2), ('Plain', '603', 2)", {}));
  }
  StartPhone();
  WaitForMainWindow();
  LogInWithEnter(kLongUser);

  ASSERT_TRUE(XDoTool({"type", "--delay", "50", "600123456789012345678901234567"}));
  MovePointerAway();
  const std::optional<Screenshot> long_values = SettledScreenshot();
  ASSERT_TRUE(long_values);
  // The balance is read in single precision, so 1234567.89 shows as 1234567.88.
  ExpectLooksLike(*long_values, "phone_long_values.png", "acnt_balance");
  ExpectControlLooksLike(*long_values, "acnt_balance", "phone_long_balance.png");
  ExpectControlLooksLike(*long_values, "stat_ext", "phone_long_account_name.png");
  ExpectControlLooksLike(*long_values, "edit_dialnum", "phone_long_dial_number.png");

  // Back to 600, called and hung up.
  for (int i = 0; i < 27; ++i) ASSERT_TRUE(XDoTool({"key", "BackSpace"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(service_.wait_for_log("call from " + kLongUser + " to 600 (echo): 200")) << service_.log();
  ClickOn("btn_hang");
  ASSERT_TRUE(service_.wait_for_log("call of " + kLongUser + " ended")) << service_.log();
  // After its busy tone the ended call gives the display's place back to the
  // recent calls. The tone's two seconds end by resetting the display and
  // reading the recent calls again, which would undo a pick made before.
  std::this_thread::sleep_for(3s);
  const kit::Rect& slot = places_.at("last_callhis_list");
  MovePointerAway();
  std::optional<Screenshot> idle;
  ASSERT_TRUE(WaitFor([&] {
    idle = SettledScreenshot();
    return idle && DifferentFraction(Region(*idle, slot), Region(*long_values, slot)) > 0.1;
  })) << "the dial display stayed";

  // Enter in the recent calls shows the picked number there and dials nothing.
  ClickOn("last_callhis_list");
  ASSERT_TRUE(XDoTool({"key", "--delay", "100", "Down", "Return"}));
  MovePointerAway();
  std::optional<Screenshot> picked;
  ASSERT_TRUE(WaitFor([&] {
    picked = SettledScreenshot();
    return picked && DifferentFraction(Region(*picked, slot), Region(*idle, slot)) > 0.0;
  }, 20s)) << "nothing was picked";
  ExpectControlLooksLike(*picked, "last_callhis_list", "phone_recent_call_picked.png");
  std::this_thread::sleep_for(2s);
  const std::string log = service_.log();
  EXPECT_EQ(log.find("call from " + kLongUser), log.rfind("call from " + kLongUser)) << "dialled again: " << log;

  ClickOn("btn_addr");
  MovePointerAway();
  XWindowInfo book;
  ASSERT_TRUE(WaitFor([&] {
    for (const XWindowInfo& window : screen_->FindWindows("Tellaro"))
      if (window.width == 800) book = window;
    return book.id != 0;
  }));
  std::optional<Screenshot> last;
  std::optional<Screenshot> shown;
  ASSERT_TRUE(WaitFor([&] {
    std::optional<Screenshot> now = screen_->Capture(book.x, book.y, book.width, book.height);
    if (now && last && DifferentFraction(*now, *last, 0) == 0.0) shown = now;
    last = std::move(now);
    if (!shown) std::this_thread::sleep_for(500ms);
    return shown.has_value();
  }));
  const std::string name = "phone_address_book_as_typed.png";
  if (std::getenv("TELLARO_UPDATE_REFERENCE")) {
    ASSERT_TRUE(shown->SavePng(Reference(name)));
  }
  shown->SavePng(home_.File(name));
  const auto want = Screenshot::LoadPng(Reference(name));
  ASSERT_TRUE(want);
  EXPECT_LT(DifferentFraction(*shown, *want), 0.005) << "compare " << home_.File(name) << " with " << Reference(name);
}

// A login name or password longer than the wire format's 31 characters is
// refused at once with its own message; the fields keep what was typed, the
// login button stays ready and nothing reaches the service.
TEST_F(PhoneUnderX, ALoginNameOrPasswordOver31CharactersIsRefusedAtOnceKeepingTheFields) {
  StartPhone();
  WaitForMainWindow();
  MovePointerAway();
  ASSERT_TRUE(SettledScreenshot());
  ASSERT_TRUE(XDoTool({"windowfocus", "--sync", std::to_string(window_.id)}));
  const std::string too_long(32, '7');
  for (const auto& [user, password] :
       {std::pair<std::string, std::string>{too_long, kPassword}, std::pair<std::string, std::string>{kUser, too_long}}) {
    SCOPED_TRACE(user + " / " + password);
    ClickOn("login_uname");
    ASSERT_TRUE(XDoTool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", user}));
    ClickOn("login_upwd");
    ASSERT_TRUE(XDoTool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(XDoTool({"type", "--delay", "30", password}));
    MovePointerAway();
    const std::optional<Screenshot> typed = CaptureWindow();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(XDoTool({"key", "Return"}));
    std::optional<Screenshot> refused;
    ASSERT_TRUE(WaitFor([&] {
      refused = CaptureWindow();
      const Screenshot status = Region(*refused, places_.at("login_status"));
      const auto want = Screenshot::LoadPng(Reference("phone_login_too_long.png"));
      return std::getenv("TELLARO_UPDATE_REFERENCE") || (want && DifferentFraction(status, *want) < 0.02);
    }, 20s));
    std::this_thread::sleep_for(1s);
    refused = CaptureWindow();
    ASSERT_TRUE(refused);
    ExpectControlLooksLike(*refused, "login_status", "phone_login_too_long.png");
    // A blinking caret is the only change the fields may show.
    for (const char* control : {"login_uname", "login_upwd", "login_submit"}) {
      const kit::Rect& r = places_.at(control);
      EXPECT_LT(DifferentFraction(*refused, *typed, r.left, r.top, r.Width(), r.Height()), 0.02) << control;
    }
  }
  EXPECT_EQ(service_.log().find("REGISTER"), std::string::npos) << service_.log();
  EXPECT_EQ(service_.log().find("dropped"), std::string::npos) << service_.log();
  EXPECT_EQ(service_.log().find("registered"), std::string::npos) << service_.log();
}

// A data file the phone cannot write is told in a message box on the desktop,
// which is up by then, and not only on standard error.
TEST_F(PhoneUnderX, AnUnwritableDataFileIsToldInABox) {
  const std::string skin = data_folder_ + "/quarvox_2.dat";
  std::filesystem::remove(skin);
  std::filesystem::create_directory(skin);
  StartPhone();
  ASSERT_TRUE(WaitFor([&] { return !screen_->TopWindowTitles().empty() || !process_running(phone_); }))
      << ReadFile(home_.File("phone.err"));
  ASSERT_TRUE(process_running(phone_)) << ReadFile(home_.File("phone.err"));
  EXPECT_FALSE(screen_->FindWindow("Tellaro")) << "the box comes before the main window";
  EXPECT_EQ(ReadFile(home_.File("phone.err")).find("Please run as Administrator.."), std::string::npos);
}

// The phone killed in the middle of a call leaves the call's history row with
// its length to within 10 s: the row is brought up to date during the call.
TEST_F(PhoneUnderX, KilledMidCallTheHistoryKeepsTheCallsLength) {
  ASSERT_NO_FATAL_FAILURE(StartPhoneAndLogIn());
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  ASSERT_TRUE(WaitFor([&] { return History() == "600/1/1;"; })) << History() << service_.log();
  const auto connected = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(24s);
  ASSERT_EQ(kill(phone_, SIGKILL), 0);
  wait_process(phone_, 30s);
  phone_ = -1;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - connected).count();
  const int length = LastCallLength();
  EXPECT_GE(length, seconds - 10) << "killed after " << seconds << " s";
  EXPECT_LE(length, seconds + 1);
}

// The phone on a cable to the service: pulled and plugged back in, then
// moved to another address, it registers again by itself within seconds and
// calls from where it is. Its built-in registrar address reaches the
// service across the cable.
TEST_F(PhoneUnderX, RegistersAgainWithinSecondsOfItsCableReturningAndOfANewAddress) {
  TELLARO_SKIP_WITHOUT_NETWORK_LAB();
  using tellaro::testing::LinkSide;
  tellaro::testing::NetworkHost here{tellaro::testing::NetworkHost::Here{}};
  tellaro::testing::NetworkHost service_host;
  tellaro::testing::VethLink cable(here, "10.20.0.2/24", service_host, "10.20.0.1/24");
  ASSERT_TRUE(cable.made());
  ASSERT_TRUE(cable.DefaultRoute(LinkSide::kA));
  ASSERT_EQ(service_.stop(), 0);
  // Short registrations, so that the pulled cable shows at the next refresh.
  ASSERT_TRUE(service_.start({"--port", std::to_string(service::kRegistrarPort), "--bind", "10.20.0.1",
                              "--allow-non-loopback", "--expires", "4"},
                             service_host.network_fd()))
      << service_.log();
  ASSERT_TRUE(tellaro::testing::RedirectRegistrar(here, "10.20.0.1", service::kRegistrarPort));
  ASSERT_NO_FATAL_FAILURE(StartPhoneAndLogIn());
  const auto registrations = [&] {
    const std::string log = service_.log();
    std::size_t count = 0;
    for (std::size_t at = log.find("account 2001 registered"); at != std::string::npos;
         at = log.find("account 2001 registered", at + 1))
      ++count;
    return count;
  };

  ASSERT_TRUE(cable.Down(LinkSide::kA));
  // Two refreshes' time without a way out.
  std::this_thread::sleep_for(8s);
  const std::size_t while_pulled = registrations();
  ASSERT_TRUE(cable.Up(LinkSide::kA));
  EXPECT_TRUE(WaitFor([&] { return registrations() > while_pulled; }, 10s)) << service_.log();

  ASSERT_TRUE(cable.ChangeAddress(LinkSide::kA, "10.20.0.3/24"));
  EXPECT_TRUE(WaitFor([&] { return service_.log().find("registered at sip:2001@10.20.0.3:") != std::string::npos; },
                      10s))
      << service_.log();
  ASSERT_TRUE(XDoTool({"key", "--delay", "50", "6", "0", "0"}));
  ClickOn("btn_dial");
  EXPECT_TRUE(service_.wait_for_log("call from 2001 to 600 (echo): 200")) << service_.log();
}

}  // namespace
}  // namespace tellaro::ui::testing
