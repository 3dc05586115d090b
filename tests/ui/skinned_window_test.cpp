/*
 * Tests skinned frame windows running on a headless backend that supplies a fixed 1600 x 900 work
 * area and records window state. FrameWindow records its start, its clicks and its deletion
 * through a flag owned by the fixture. The fixture opens windows from a test skin archive and
 * installs a scripted message box service to capture error boxes. The tests cover style changes at
 * creation, the frame's hit-test table, maximise and restore, closing, Esc handling, a missing
 * layout and the min/max limits.
 */
#include <gtest/gtest.h>

#include "support/desktop/scripted_message_box.h"
#include "tests/ui/frame_test_skin.h"
#include "tests/ui/kit_test_window.h"
#include "ui/skinned_window.h"

namespace tellaro::ui {
namespace {

using namespace tellaro::kit;

// A window of the frame that reports its own start and its deletion.
class FrameWindow : public SkinnedWindow {
 public:
  // deleted must outlive the window; it points at the fixture's flag, which is set once the object
  // destroys itself.
  FrameWindow(std::string layout, bool dialog, bool* deleted) : SkinnedWindow(std::move(layout), dialog), deleted_(deleted) {}
  ~FrameWindow() override { *deleted_ = true; }
  bool started = false;
  std::vector<std::string> clicks;

  // Clicks are recorded first, then passed on, so the base class still acts on buttons such as
  // close.
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click") clicks.push_back(msg.pSender->GetName());
    SkinnedWindow::Notify(msg);
  }

 protected:
  void InitWindow() override { started = true; }

 private:
  bool* deleted_;
};

class FrameTest : public ::testing::Test, public kit::test::HeadlessFixture {
 protected:
  // Error boxes go to the scripted service and are recorded instead of shown. The work area fixes
  // both where a window is centred and the size it maximises to.
  FrameTest() : skin_("frame.xml", test::kFrameLayout) {
    platform::SetMessageBoxService(&boxes_);
    backend().SetWorkArea({0, 0, 1600, 900});
  }
  ~FrameTest() override { platform::SetMessageBoxService(nullptr); }

  // Windows are created on the heap because a closed window deletes itself once pending work runs.
  FrameWindow* Open(bool dialog, std::uint32_t style = kDialogStyle) {
    auto* w = new FrameWindow("frame.xml", dialog, &deleted_);
    w->Create(nullptr, "Tellaro", style, 0, 0, 0, 400, 300);
    w->CenterWindow();
    w->ShowWindow(true);
    w->manager().UpdateLayout();
    return w;
  }
  LRESULT HitTest(FrameWindow* w, int x, int y) {
    Rect r = w->GetWindowRect();
    // Offsets are relative to the window, but the message takes screen coordinates.
    return w->SendMessage(WM_NCHITTEST, 0, MakeLParam(r.left + x, r.top + y));
  }
  Point Centre(FrameWindow* w, std::string_view name) {
    // Lays the window out again so the position reflects the latest show, hide or resize.
    w->manager().UpdateLayout();
    const Rect& r = w->manager().FindControl(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  test::SkinArchive skin_;
  platform::ScriptedMessageBox boxes_;
  bool deleted_ = false;
};

TEST_F(FrameTest, CreationBuildsTheTreeAndStyles) {
  // In 0x96C80000 the caption bits (0x00C00000) are set, and creation clears them.
  FrameWindow* w = Open(true, 0x96C80000);
  EXPECT_TRUE(w->started);
  EXPECT_EQ(w->GetStyle(), 0x96080000u);  // no caption; clip bits kept
  EXPECT_TRUE(w->GetExStyle() & WS_EX_LAYERED);
  HeadlessWindow* native = HeadlessBackend::Native(*w);
  EXPECT_EQ(native->opacity(), 240);
  EXPECT_EQ(native->round_corner(), (Size{6, 6}));
  EXPECT_EQ(native->min_size(), (Size{400, 300}));
  // Centring 400 x 300 in 1600 x 900 puts the left edge at (1600 - 400) / 2 = 600 and the top at
  // (900 - 300) / 2 = 300.
  EXPECT_EQ(w->GetWindowRect(), (Rect{600, 300, 1000, 600}));
  w->Close();
  backend().RunPending();
  EXPECT_TRUE(deleted_);
}

TEST_F(FrameTest, HitTestFollowsTheFrameTable) {
  FrameWindow* w = Open(true);
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {
      {1, 1, HTTOPLEFT},     {200, 2, HTTOP},        {398, 1, HTTOPRIGHT},  {1, 150, HTLEFT},
      {398, 150, HTRIGHT},   {1, 298, HTBOTTOMLEFT}, {200, 298, HTBOTTOM},  {398, 298, HTBOTTOMRIGHT},
      {150, 15, HTCAPTION},  {280, 15, HTCLIENT},    {310, 15, HTCLIENT},   {380, 15, HTCLIENT},
      {150, 30, HTCLIENT},   {200, 150, HTCLIENT},
      // A dialog's title button only shows the title: it drags like the bar.
      {50, 15, HTCAPTION},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTest(w, c.x, c.y), c.code) << c.x << "," << c.y;
  // Maximised: no resize codes; the title area still drags.
  w->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_EQ(HitTest(w, 1, 1), HTCAPTION);
  EXPECT_EQ(HitTest(w, 1, 150), HTCLIENT);
  EXPECT_EQ(HitTest(w, 700, 15), HTCAPTION);
  // A press on the caption hands a move to the desktop; on an edge a resize.
  w->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  // Offsets here are relative to the window. The recorded drag code shows whether a move or a
  // resize was handed on.
  w->OnNativeButtonDown({150, 15}, false, false);
  EXPECT_EQ(HeadlessBackend::Native(*w)->last_drag(), HTCAPTION);
  w->OnNativeButtonDown({398, 298}, false, false);
  EXPECT_EQ(HeadlessBackend::Native(*w)->last_drag(), HTBOTTOMRIGHT);
  w->Close();
  backend().RunPending();
}

TEST_F(FrameTest, MaximiseAndRestoreSwapTheButtons) {
  FrameWindow* w = Open(true);
  auto* maxbtn = w->manager().FindControl("maxbtn");
  auto* restorebtn = w->manager().FindControl("restorebtn");
  // Maximising fills the whole work area and swaps the visible maximise and restore buttons.
  backend().Click(*w, Centre(w, "maxbtn"));
  EXPECT_TRUE(w->IsZoomed());
  EXPECT_EQ(w->GetWindowRect(), (Rect{0, 0, 1600, 900}));
  EXPECT_FALSE(maxbtn->IsVisible());
  EXPECT_TRUE(restorebtn->IsVisible());
  w->manager().UpdateLayout();
  backend().Click(*w, Centre(w, "restorebtn"));
  EXPECT_FALSE(w->IsZoomed());
  EXPECT_TRUE(maxbtn->IsVisible());
  EXPECT_FALSE(restorebtn->IsVisible());
  // A double click in the caption maximises a window with a maximise box.
  w->manager().UpdateLayout();
  // Each double click toggles between maximised and restored.
  backend().DoubleClick(*w, {150, 15});
  EXPECT_TRUE(w->IsZoomed());
  EXPECT_FALSE(maxbtn->IsVisible());
  backend().DoubleClick(*w, {150, 15});
  EXPECT_FALSE(w->IsZoomed());
  EXPECT_TRUE(maxbtn->IsVisible());
  backend().Click(*w, Centre(w, "minbtn"));
  EXPECT_TRUE(w->IsIconic());
  w->Close();
  backend().RunPending();
}

TEST_F(FrameTest, CloseButtonClosesAndTheObjectDeletesItself) {
  FrameWindow* w = Open(true);
  backend().Click(*w, Centre(w, "closebtn"));
  EXPECT_EQ(w->clicks, std::vector<std::string>{"closebtn"});
  // The close is queued and only runs, deleting the object, once pending work is processed.
  EXPECT_FALSE(deleted_);  // closing is posted
  backend().RunPending();
  EXPECT_TRUE(deleted_);
}

TEST_F(FrameTest, TheMainWindowsTitleButtonStaysAButton) {
  // There it opens the menu; in a dialog it only shows the title.
  FrameWindow* main = Open(false, kMainWindowStyle);
  // The same spot that drags a dialog is a client hit in the main window.
  EXPECT_EQ(HitTest(main, 50, 15), HTCLIENT);
  main->Close();
  backend().RunPending();
  EXPECT_TRUE(deleted_);
}

TEST_F(FrameTest, EscClosesDialogsOnly) {
  FrameWindow* main = Open(false, kMainWindowStyle);
  backend().KeyPress(*main, VK_ESCAPE);
  backend().RunPending();
  // Esc is ignored by a main window, which stays alive with a native handle.
  EXPECT_FALSE(deleted_);
  EXPECT_NE(main->GetHWND(), nullptr);
  main->Close();
  backend().RunPending();
  EXPECT_TRUE(deleted_);
  deleted_ = false;
  FrameWindow* dialog = Open(true);
  backend().KeyPress(*dialog, VK_ESCAPE);
  backend().RunPending();
  EXPECT_TRUE(deleted_);
}

TEST_F(FrameTest, MissingLayoutShowsErrorAndQuits) {
  auto* w = new FrameWindow("absent.xml", true, &deleted_);
  // Create returns null when the layout is missing. It shows one error box with no owner, asks for
  // the program to quit with exit code 0 and skips InitWindow, yet the object is still deleted
  // afterwards.
  EXPECT_EQ(w->Create(nullptr, "Tellaro", kDialogStyle, 0, 0, 0, 400, 300), nullptr);
  w->CenterWindow();
  w->ShowWindow(true);
  auto shown = boxes_.TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Missing skin data..");
  EXPECT_EQ(shown[0].caption, "ERROR");
  EXPECT_EQ(shown[0].flags, platform::kMbIconError);
  EXPECT_EQ(shown[0].owner, nullptr);
  EXPECT_TRUE(backend().QuitRequested());
  EXPECT_EQ(backend().ExitCode(), 0);
  EXPECT_FALSE(w->started);
  backend().RunPending();
  EXPECT_TRUE(deleted_);
}

TEST_F(FrameTest, MinMaxInfoGivesWorkAreaAndLayoutMinimum) {
  FrameWindow* w = Open(true);
  MINMAXINFO info;
  // The largest size is the work area, and the smallest tracking size is the layout's 400 x 300.
  w->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxPosition.x, 0);
  EXPECT_EQ(info.ptMaxSize.x, 1600);
  EXPECT_EQ(info.ptMaxSize.y, 900);
  EXPECT_EQ(info.ptMinTrackSize.x, 400);
  EXPECT_EQ(info.ptMinTrackSize.y, 300);
  // Deactivation returns 1 and activation returns 0.
  EXPECT_EQ(w->SendMessage(WM_NCACTIVATE, 0), 1);
  EXPECT_EQ(w->SendMessage(WM_NCACTIVATE, 1), 0);
  w->Close();
  backend().RunPending();
}

}  // namespace
}  // namespace tellaro::ui
