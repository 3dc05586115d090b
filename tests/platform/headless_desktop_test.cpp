/*
 * Checks the fakes that HeadlessDesktop bundles for tests without a display: tray icon, notifier,
 * scripted popup menu and folder chooser, recording URI opener, in-memory autostart, fixed work
 * area and message box. Each test drives one fake through its public calls and then reads back
 * what it recorded, such as events, shown balloons, menus or requests. The last test shows that
 * Services() refers to these same fake objects, so scripting a fake through `desktop` steers code
 * that holds only the Desktop.
 */
#include "support/desktop/headless_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tellaro::platform {
namespace {

// Eight signature bytes plus filler: the fake tray accepts this as an image where it refuses text
// starting "GIF89a".
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

TEST(FakeTrayIcon, DeliversClicksOnlyWhileAdded) {
  HeadlessDesktop desktop;
  std::vector<std::string> events;
  std::vector<bool> host;
  desktop.tray.SetEvents({
      .activate = [&](int x, int y) { events.push_back("L" + std::to_string(x) + "," + std::to_string(y)); },
      .secondary_activate = [&](int, int) { events.push_back("M"); },
      .context_menu = [&](int, int) { events.push_back("R"); },
      .host_changed = [&](bool available) { host.push_back(available); },
  });
  // Before Add, clicks are dropped and no host is reported.
  desktop.tray.Click();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(desktop.tray.HostAvailable());

  EXPECT_FALSE(desktop.tray.Add("GIF89a", "Tellaro", ""));
  ASSERT_TRUE(desktop.tray.Add(kPng, "Tellaro", "hello"));
  // A second Add while already added fails.
  EXPECT_FALSE(desktop.tray.Add(kPng, "Tellaro", "twice"));
  EXPECT_TRUE(desktop.tray.HostAvailable());
  desktop.tray.Click(5, 6);
  desktop.tray.MiddleClick();
  desktop.tray.RightClick();
  // Click(5, 6) passes its point through; the middle and right clicks go to the other two
  // handlers.
  EXPECT_EQ(events, (std::vector<std::string>{"L5,6", "M", "R"}));

  desktop.tray.SetToolTip("Tellaro", "alice Online");
  EXPECT_EQ(desktop.tray.tooltip_text(), "alice Online");
  desktop.tray.SetHost(false);
  EXPECT_FALSE(desktop.tray.HostAvailable());
  desktop.tray.SetHost(true);
  desktop.tray.Remove();
  desktop.tray.Click();
  EXPECT_EQ(events.size(), 3u);
  // One entry per change: Add brings the host (true), SetHost(false) and SetHost(true) toggle it,
  // and Remove takes it away (false).
  EXPECT_EQ(host, (std::vector<bool>{true, false, true, false}));
}

TEST(FakeNotifier, EndsOnlyTheBalloonUp) {
  HeadlessDesktop desktop;
  std::vector<BalloonEnd> ends;
  desktop.notifier.SetEndHandler([&](BalloonEnd how) { ends.push_back(how); });
  // With no balloon up, Finish reports nothing.
  desktop.notifier.Finish(BalloonEnd::kClicked);
  EXPECT_TRUE(ends.empty());

  ASSERT_TRUE(desktop.notifier.Show("Tellaro", "text", 3000));
  EXPECT_TRUE(desktop.notifier.Up());
  desktop.notifier.Finish(BalloonEnd::kTimedOut);
  // The balloon already ended on the first Finish, so this second one is dropped.
  desktop.notifier.Finish(BalloonEnd::kClicked);
  ASSERT_TRUE(desktop.notifier.Show("Tellaro", "again", 3000));
  desktop.notifier.Close();
  // Close ends the second balloon as kClosed; shown() keeps every balloon, ended or not.
  EXPECT_EQ(ends, (std::vector<BalloonEnd>{BalloonEnd::kTimedOut, BalloonEnd::kClosed}));
  ASSERT_EQ(desktop.notifier.shown().size(), 2u);
  EXPECT_EQ(desktop.notifier.shown()[1].text, "again");
  EXPECT_EQ(desktop.notifier.shown()[1].timeout_ms, 3000);
}

TEST(ScriptedPopupMenu, AnswersOnlyWithChoosableItems) {
  HeadlessDesktop desktop;
  const std::vector<MenuItem> items = {{300, "&Config"}, {301, "Charge", false, false}, MenuItem::Separator(),
                                       {303, "&Quit"}};
  // With no queued choice, Track answers like a dismissed menu.
  EXPECT_EQ(desktop.popup_menu.Track(nullptr, items), 0);
  desktop.popup_menu.QueueChoice(303);
  desktop.popup_menu.QueueChoice(301);  // disabled
  desktop.popup_menu.QueueChoice(0);    // the separator's id
  desktop.popup_menu.QueueChoice(999);
  int owner = 0;
  // Choices are used one per Track in queue order; only 303 names an enabled, non-separator item,
  // so the next three calls give 0.
  EXPECT_EQ(desktop.popup_menu.Track(&owner, items), 303);
  EXPECT_EQ(desktop.popup_menu.Track(&owner, items), 0);
  EXPECT_EQ(desktop.popup_menu.Track(&owner, items), 0);
  EXPECT_EQ(desktop.popup_menu.Track(&owner, items), 0);
  // Five menus are recorded: the one tracked with nothing queued plus the four that used the
  // queue.
  ASSERT_EQ(desktop.popup_menu.shown().size(), 5u);
  EXPECT_EQ(desktop.popup_menu.shown()[1].owner, &owner);
  EXPECT_EQ(desktop.popup_menu.shown()[1].items[3].text, "&Quit");
}

TEST(RecordingUriOpener, RecordsWhatWouldBeLaunched) {
  HeadlessDesktop desktop;
  EXPECT_TRUE(desktop.uri_opener.Open("http://127.0.0.1:8080/cz.asp"));
  // An absolute path is launched as a file URI with its space percent-encoded; mailto is refused
  // and not recorded.
  EXPECT_TRUE(desktop.uri_opener.Open("/home/a b/Recordings"));
  EXPECT_FALSE(desktop.uri_opener.Open("mailto:a@b"));
  EXPECT_EQ(desktop.uri_opener.opened(),
            (std::vector<std::string>{"http://127.0.0.1:8080/cz.asp", "file:///home/a%20b/Recordings"}));
}

TEST(ScriptedFolderChooser, AnswersInOrderThenCancels) {
  HeadlessDesktop desktop;
  desktop.folder_chooser.QueueAnswer("/srv/rec");
  desktop.folder_chooser.QueueAnswer(std::nullopt);
  EXPECT_EQ(desktop.folder_chooser.Choose(nullptr, "Recordings", "/home/a"), "/srv/rec");
  // The queued nullopt answers as a cancel, and once the queue is empty Choose cancels as well.
  EXPECT_EQ(desktop.folder_chooser.Choose(nullptr, "Recordings", "/srv/rec"), std::nullopt);
  EXPECT_EQ(desktop.folder_chooser.Choose(nullptr, "Recordings", ""), std::nullopt);
  // Every request is recorded, answered or not, together with its initial folder.
  ASSERT_EQ(desktop.folder_chooser.requests().size(), 3u);
  EXPECT_EQ(desktop.folder_chooser.requests()[1].initial_folder, "/srv/rec");
}

TEST(MemoryAutostart, FailsLikeAReadOnlyFolder) {
  HeadlessDesktop desktop;
  AutostartService& autostart = desktop.Services().autostart;
  ASSERT_TRUE(autostart.Enable("/usr/bin/tellaro"));
  EXPECT_TRUE(autostart.IsEnabled());
  // In failing mode Disable fails with a message and the entry stays enabled; after leaving it,
  // the next success clears the message.
  desktop.autostart.SetFailing(true);
  EXPECT_FALSE(autostart.Disable());
  EXPECT_FALSE(autostart.LastError().empty());
  EXPECT_TRUE(autostart.IsEnabled());
  desktop.autostart.SetFailing(false);
  EXPECT_TRUE(autostart.Disable());
  EXPECT_TRUE(autostart.LastError().empty());
  // Only absolute program paths are accepted.
  EXPECT_FALSE(autostart.Enable("relative"));
}

TEST(FixedWorkArea, PicksTheMonitorOfAPointOrWindow) {
  HeadlessDesktop desktop;
  EXPECT_EQ(desktop.work_area.AtPoint(100, 100), (ScreenRect{0, 32, 1920, 1080}));
  // Each monitor pairs its bounds with its work area, and AtPoint returns the work area; the first
  // monitor listed is the primary one.
  desktop.work_area.SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                 {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}}});
  EXPECT_EQ(desktop.work_area.AtPoint(1919, 5), (ScreenRect{0, 0, 1920, 1040}));
  // The right edge is exclusive: x 1919 lies on the first monitor, 1920 on the second.
  EXPECT_EQ(desktop.work_area.AtPoint(1920, 5), (ScreenRect{1920, 0, 3200, 1000}));
  // Off every monitor: the primary one.
  EXPECT_EQ(desktop.work_area.AtPoint(-50, 2000), (ScreenRect{0, 0, 1920, 1040}));
  int window = 0;
  // A window never placed is on the primary monitor; PlaceWindow then moves it to monitor index 1.
  EXPECT_EQ(desktop.work_area.OfWindow(&window), (ScreenRect{0, 0, 1920, 1040}));
  desktop.work_area.PlaceWindow(&window, 1);
  // The rect holds edges, not a size: Width() of {1920, 0, 3200, 1000} is 3200 − 1920 = 1280.
  EXPECT_EQ(desktop.work_area.OfWindow(&window).Width(), 1280);
}

TEST(HeadlessDesktop, ServicesAreTheFakes) {
  HeadlessDesktop desktop;
  Desktop services = desktop.Services();
  desktop.message_box.QueueAnswer(kIdYes);
  // The queued answer comes back through the Desktop's message_box reference, so both name one
  // object.
  EXPECT_EQ(services.message_box.Show(nullptr, "Exit, Are you sure?", "", kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(&services.tray, &desktop.tray);
  EXPECT_EQ(&services.work_area, &desktop.work_area);
}

}  // namespace
}  // namespace tellaro::platform
