/*
 * Drives LayoutWindow through the headless backend that HeadlessFixture provides, checking which
 * messages arrive and when. Create, SendMessage and SetTimer act at once on the test thread.
 * PostMessage, PostTask, Close and failed creation only queue work, which runs on
 * backend().RunPending(). Timers fire only as backend().AdvanceTime moves the manual clock. Each
 * test compares the messages, timers and final_message that LayoutWindow records, or the state of
 * the native HeadlessWindow.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/kit_test_window.h"

namespace tellaro::kit::test {
namespace {

constexpr const char* kPlain = R"(<Window mininfo="200,150"><VerticalLayout><Button name="b" /></VerticalLayout></Window>)";

class WindowTest : public ::testing::Test, public HeadlessFixture {};

TEST_F(WindowTest, CreationSendsCreateMinMaxAndSize) {
  LayoutWindow w(kPlain);
  // Creation sends exactly these three messages, in this order. The mininfo attribute of the
  // layout becomes the native minimum size, and the 280 by 430 size becomes both the client rect
  // and the manager's client size.
  ASSERT_NE(w.Create(nullptr, "Tellaro", WS_POPUP | WS_VISIBLE, 0, 0, 0, 280, 430), nullptr);
  EXPECT_EQ(w.messages, (std::vector<UINT>{WM_CREATE, WM_GETMINMAXINFO, WM_SIZE}));
  HeadlessWindow* native = HeadlessBackend::Native(w);
  EXPECT_TRUE(native->IsVisible());
  EXPECT_EQ(native->title(), "Tellaro");
  EXPECT_EQ(native->min_size(), (Size{200, 150}));
  EXPECT_EQ(w.GetClientRect(), (Rect{0, 0, 280, 430}));
  EXPECT_EQ(w.manager().GetClientSize(), (Size{280, 430}));
}

TEST_F(WindowTest, FailedCreationEndsWithAQueuedFinalMessage) {
  // The unparsable layout makes Create fail. CenterWindow and ShowWindow are then called on a
  // window with no handle, and the final message still arrives, but only once the queue runs.
  LayoutWindow w("<broken");
  EXPECT_EQ(w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100), nullptr);
  EXPECT_EQ(w.GetHWND(), nullptr);
  w.CenterWindow();
  w.ShowWindow();
  EXPECT_FALSE(w.final_message);
  backend().RunPending();
  EXPECT_TRUE(w.final_message);
}

TEST_F(WindowTest, SendIsSynchronousPostIsQueued) {
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100);
  // Clearing drops the creation messages, so only what this test sends is compared.
  w.messages.clear();
  w.SendMessage(WM_USER + 1);
  EXPECT_EQ(w.messages, (std::vector<UINT>{WM_USER + 1}));
  w.PostMessage(WM_USER + 2);
  w.PostMessage(WM_USER + 3);
  // Both posts wait in the queue, so only the sent message has been handled. RunPending then
  // delivers the posts in posting order.
  EXPECT_EQ(w.messages.size(), 1u);
  backend().RunPending();
  EXPECT_EQ(w.messages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST_F(WindowTest, OtherThreadsPostClosuresInOrder) {
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100);
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) w.PostTask([&order, i] { order.push_back(i); });
  });
  // No closure runs on the worker thread. All 100 stay queued until RunPending on this thread,
  // which runs them in the order they were posted.
  worker.join();
  EXPECT_TRUE(order.empty());
  backend().RunPending();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST_F(WindowTest, TimersFireByIdOnTheManualClock) {
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100);
  w.SetTimer(1, 1000);
  w.SetTimer(4, 100);
  // Timer 4 has a 100 ms period and timer 1 a 1000 ms one, so nothing fires at 99 ms and one tick
  // of timer 4 fires at 100.
  backend().AdvanceTime(99);
  EXPECT_TRUE(w.timers.empty());
  backend().AdvanceTime(1);
  ASSERT_EQ(w.timers.size(), 1u);
  EXPECT_EQ(w.timers[0].second, 4u);
  // At 1000 ms timer 4 has fired at 100, 200, …, 1000, which is 10 times, and timer 1 has fired
  // once.
  backend().AdvanceTime(900);
  auto count = [&](WPARAM id) { return std::count_if(w.timers.begin(), w.timers.end(), [id](auto& t) { return t.second == id; }); };
  EXPECT_EQ(count(4), 10);
  EXPECT_EQ(count(1), 1);
  w.KillTimer(4);
  w.timers.clear();
  // With timer 4 killed, the next 2000 ms bring only timer 1, at 2000 and 3000 ms.
  backend().AdvanceTime(2000);
  EXPECT_EQ(w.timers.size(), 2u);
  EXPECT_FALSE(HeadlessBackend::Native(w)->HasTimer(4));
}

TEST_F(WindowTest, CloseDestroysAndSendsTheFinalMessageLast) {
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100);
  w.SetTimer(7, 10);
  w.messages.clear();
  // Close only queues the teardown, so the handle stays until RunPending.
  w.Close();
  EXPECT_NE(w.GetHWND(), nullptr);
  backend().RunPending();
  EXPECT_EQ(w.GetHWND(), nullptr);
  EXPECT_EQ(w.messages, (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(w.final_message);
  // After destruction neither this post nor timer 7 adds a message.
  w.PostMessage(WM_USER);
  backend().AdvanceTime(100);
  EXPECT_EQ(w.messages.size(), 3u);
}

TEST_F(WindowTest, MaximiseUsesTheWorkAreaAndRestoreGoesBack) {
  backend().SetWorkArea({0, 30, 1280, 800});
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 280, 430);
  // The work area is 1280 wide and 770 high from y 30. Centring therefore puts the left edge at
  // (1280 - 280) / 2 = 500 and the top at 30 + (770 - 430) / 2 = 200.
  w.CenterWindow();
  EXPECT_EQ(w.GetWindowRect(), (Rect{500, 200, 780, 630}));
  w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_TRUE(w.IsZoomed());
  // Maximising fills the work area, leaving a client of 1280 by 800 - 30 = 770. Restoring brings
  // back the centred rectangle.
  EXPECT_EQ(w.GetWindowRect(), (Rect{0, 30, 1280, 800}));
  EXPECT_EQ(w.manager().GetClientSize(), (Size{1280, 770}));
  w.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(w.IsZoomed());
  EXPECT_EQ(w.GetWindowRect(), (Rect{500, 200, 780, 630}));
  w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_TRUE(w.IsIconic());
  EXPECT_TRUE(HeadlessBackend::Native(w)->minimized());
}

TEST_F(WindowTest, HitTestOfAPlainWindowIsClient) {
  LayoutWindow w(kPlain);
  w.Create(nullptr, "t", WS_POPUP, 0, 0, 0, 100, 100);
  EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MakeLParam(5, 5)), HTCLIENT);
}

}  // namespace
}  // namespace tellaro::kit::test
