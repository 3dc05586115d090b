// The GTK backend on a real X server (run under xvfb-run by CTest).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_message_box.h"
#include "support/c_locale_environment.h"
#include "tests/ui/frame_test_skin.h"
#include "ui/kit/gtk_backend.h"
#include "ui/skinned_window.h"

namespace tellaro::ui {
namespace {

using namespace tellaro::kit;

// A main-window-like frame that records what reached it.
class ProbeWindow : public SkinnedWindow {
 public:
  // "frame.xml" comes from the skin archive that each test's fixture installs.
  explicit ProbeWindow(bool is_dialog = false) : SkinnedWindow("frame.xml", is_dialog) {}
  std::vector<UINT> timers;
  std::vector<UINT> posted;
  std::vector<WPARAM> keys;
  int paints = 0;

 protected:
  // Timers with ids of 100 and above are recorded and killed, so each fires once; other timers go
  // on to SkinnedWindow. WM_DESTROY posts quit code 3, which the first test reads back through
  // ExitCode.
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_TIMER && wparam >= 100) {
      timers.push_back(static_cast<UINT>(wparam));
      KillTimer(static_cast<UINT>(wparam));
      return 0;
    }
    if (msg == WM_USER) {
      posted.push_back(static_cast<UINT>(wparam));
      return 0;
    }
    if (msg == WM_PAINT) ++paints;
    if (msg == WM_KEYDOWN) keys.push_back(wparam);
    if (msg == WM_DESTROY) PostQuitMessage(3);
    return SkinnedWindow::HandleMessage(msg, wparam, lparam);
  }
};

// Runs the GLib loop until `done` or a generous time-out.
template <typename Done>
bool Pump(Done done) {
  // A tick wakes the loop, so the time-out counts even when nothing happens.
  const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The deadline is 20 seconds on the monotonic clock; the 50 ms tick keeps the blocking iteration
  // from waiting past it.
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  // done is checked again, so the caller learns whether the condition held or the time ran out.
  return done();
}

// Real X input through xdotool, as a person's mouse and keyboard give it.
bool XDoTool(std::vector<std::string> arguments) {
  // argv points into the strings in `arguments`, which is why they are taken by value and are not
  // const; they must stay alive until g_spawn_sync returns.
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = -1;
  tellaro::testing::CLocaleEnvironment environment;
  // True only if the spawn worked and xdotool exited with success.
  return g_spawn_sync(nullptr, argv.data(), environment.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                      &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// The visible widget of `type` among the top-level windows, if any.
GtkWidget* VisibleToplevel(const char* type_name) {
  // If several mapped windows match, the last one in the list wins.
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (std::string(G_OBJECT_TYPE_NAME(it->data)) == type_name && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
      found = GTK_WIDGET(it->data);
  // Frees only the list, not the windows in it.
  g_list_free(windows);
  return found;
}

// What a message box showed, read while it is on screen.
struct ShownBox {
  GtkWindow* parent = nullptr;
  GdkRectangle frame{};
  std::vector<std::string> buttons;
  std::string icon;
};

// Walks the widget tree with gtk_container_forall, which also visits internal children. It
// collects button labels in visiting order and the name of an image shown by icon name.
void ReadBox(GtkWidget* widget, ShownBox& box) {
  if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
    box.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(widget)));
  if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
    const gchar* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
    if (name) box.icon = name;
  }
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer b) { ReadBox(child, *static_cast<ShownBox*>(b)); },
                         &box);
}

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is static, so it is created once for all tests in the process; if it could not
    // be created, every test is skipped.
    static std::unique_ptr<GtkBackend> backend = GtkBackend::Create(nullptr, nullptr);
    if (!backend) GTEST_SKIP() << "no X display";
    SetBackend(backend.get());
    backend_ = backend.get();
  }
  void TearDown() override { SetBackend(nullptr); }
  GtkBackend* backend_ = nullptr;
  // The member is built before SetUp runs, so the skin archive is in place before any window loads
  // frame.xml.
  test::SkinArchive skin_{"frame.xml", test::kFrameLayout};
};

TEST_F(GtkBackendTest, WindowShowsPaintsAndRunsTimersAndPostedWork) {
  auto* w = new ProbeWindow;
  ASSERT_NE(w->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, 400, 300), nullptr);
  w->CenterWindow();
  w->ShowWindow(true);
  GtkWindow* gtk = GtkWindowOf(w->GetHWND());
  ASSERT_NE(gtk, nullptr);
  EXPECT_FALSE(gtk_window_get_decorated(gtk));
  // The main window style is drawn at an opacity of 240/255.
  EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(gtk)), 240.0 / 255.0, 0.01);
  EXPECT_TRUE(Pump([&] { return w->paints > 0; }));
  // Timer 100 fires after 10 ms and timer 101 after 30 ms, so the expected order is 100 then 101.
  w->SetTimer(100, 10);
  w->SetTimer(101, 30);
  EXPECT_TRUE(Pump([&] { return w->timers.size() == 2; }));
  EXPECT_EQ(w->timers, (std::vector<UINT>{100, 101}));
  // Messages posted from another thread must arrive in order on the GLib loop.
  std::thread worker([w] {
    for (WPARAM i = 0; i < 20; ++i) w->PostMessage(WM_USER, i);
  });
  worker.join();
  EXPECT_TRUE(Pump([&] { return w->posted.size() == 20; }));
  for (UINT i = 0; i < 20; ++i) EXPECT_EQ(w->posted[i], i);
  // Maximising fills the monitor's work area.
  Rect before = w->GetWindowRect();
  // SendMessage is handled before it returns, so the rectangle can be checked straight away.
  w->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  Rect work = GetBackend().GetWorkArea({before.left, before.top});
  EXPECT_EQ(w->GetWindowRect(), work);
  w->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(w->GetWindowRect(), before);
  // Pointer shapes a control asks for reach the desktop window.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk));
  w->GetHWND()->SetCursor(Cursor::kHand);
  // Asking for the hand pointer sets a cursor on the GDK window; going back to the arrow clears it
  // to null.
  EXPECT_NE(gdk_window_get_cursor(surface), nullptr);
  w->GetHWND()->SetCursor(Cursor::kArrow);
  EXPECT_EQ(gdk_window_get_cursor(surface), nullptr);
  w->Close();
  // The loop returns after WM_DESTROY posts its quit message.
  CWindowWnd::MessageLoop();
  EXPECT_EQ(backend_->ExitCode(), 3);
}

TEST_F(GtkBackendTest, ClipboardCarriesUnicodeText) {
  backend_->SetClipboardText("电话 123");
  EXPECT_EQ(backend_->GetClipboardText(), "电话 123");
  // An empty string also makes the round trip and clears the earlier text.
  backend_->SetClipboardText("");
  EXPECT_EQ(backend_->GetClipboardText(), "");
}

TEST_F(GtkBackendTest, AMessageBoxOfAWindowIsCentredOnItWithItsIconAndButtonsInTheTextsLanguage) {
  auto* w = new ProbeWindow;
  ASSERT_NE(w->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, 400, 300), nullptr);
  // The window spans 100,80 to 500,380, so its centre is 300,230, which the checks below expect
  // the box's centre to be within 2 pixels of.
  w->MoveWindow({100, 80, 500, 380});
  w->ShowWindow(true);
  ASSERT_TRUE(Pump([&] { return w->paints > 0; }));
  platform::SetMessageBoxButtonTexts({"是(&Y)", "否(&N)", "确定"});

  ShownBox shown;
  struct Watch {
    ShownBox* shown;
  } watch{&shown};
  // Show blocks until the box is answered, so this timer polls every 20 ms for the dialog, records
  // what it shows, answers Yes, and then removes itself.
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        GtkWidget* box = VisibleToplevel("GtkMessageDialog");
        if (!box) return G_SOURCE_CONTINUE;
        ShownBox& seen = *static_cast<Watch*>(data)->shown;
        seen.parent = gtk_window_get_transient_for(GTK_WINDOW(box));
        gdk_window_get_frame_extents(gtk_widget_get_window(box), &seen.frame);
        ReadBox(box, seen);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
        return G_SOURCE_REMOVE;
      },
      &watch);
  platform::GtkMessageBox box;
  EXPECT_EQ(box.Show(w->DesktopOwner(), "确定删除该联系人？", "", platform::kMbYesNo | platform::kMbIconQuestion),
            platform::kIdYes);
  // The button texts are reset so later message boxes are not affected.
  platform::SetMessageBoxButtonTexts({});

  EXPECT_EQ(shown.parent, GtkWindowOf(w->GetHWND()));
  EXPECT_NEAR(shown.frame.x + shown.frame.width / 2, 300, 2) << shown.frame.x << " wide " << shown.frame.width;
  EXPECT_NEAR(shown.frame.y + shown.frame.height / 2, 230, 2) << shown.frame.y << " high " << shown.frame.height;
  EXPECT_EQ(shown.icon, "dialog-question");
  // The "&" mnemonic markers come out as GTK's "_"; the expected order is No, then Yes.
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"否(_N)", "是(_Y)"}));
  w->Close();
  CWindowWnd::MessageLoop();
}

TEST_F(GtkBackendTest, KeypadDigitsWithNumLockAreKeypadDigitsAndShiftedRowDigitsStayDigits) {
  auto* w = new ProbeWindow;
  ASSERT_NE(w->Create(nullptr, "KeypadProbe", kMainWindowStyle, 0, 0, 0, 400, 300), nullptr);
  w->ShowWindow(true);
  ASSERT_TRUE(Pump([&] { return w->paints > 0; }));
  // The regular expression matches only this test's window title.
  ASSERT_TRUE(XDoTool({"search", "--name", "^KeypadProbe$", "windowfocus", "--sync"}));
  ASSERT_TRUE(XDoTool({"key", "Num_Lock", "KP_1", "KP_5", "KP_0", "KP_Multiply", "shift+3", "Num_Lock"}));
  // Shift with 3 arrives as VK_SHIFT followed by '3', not as '#'. The second Num_Lock press
  // restores the earlier state.
  const std::vector<WPARAM> want{VK_NUMPAD0 + 1, VK_NUMPAD0 + 5, VK_NUMPAD0, VK_MULTIPLY, VK_SHIFT, '3'};
  // Waits for at least the expected count, so any extra keys still show up in the comparison
  // below.
  EXPECT_TRUE(Pump([&] { return w->keys.size() >= want.size(); }));
  EXPECT_EQ(w->keys, want);
  w->Close();
  CWindowWnd::MessageLoop();
}

TEST_F(GtkBackendTest, ADoubleClickOnADialogsTitleMaximisesItToTheWorkAreasCorner) {
  for (const char* where : {"title bar", "title button"}) {
    SCOPED_TRACE(where);
    auto* w = new ProbeWindow(true);
    ASSERT_NE(w->Create(nullptr, "Tellaro", kDialogStyle, 0, 0, 0, 400, 300), nullptr);
    w->MoveWindow({200, 150, 600, 450});
    w->ShowWindow(true);
    ASSERT_TRUE(Pump([&] { return w->paints > 0; }));
    // The title button spans x 0..100 of the title bar; the gap follows it.
    const int x = std::string(where) == "title bar" ? 200 + 200 : 200 + 50;
    ASSERT_TRUE(XDoTool({"mousemove", "--sync", std::to_string(x), "165", "click", "--repeat", "2", "--delay",
                         "80", "1"}));
    const Rect work = GetBackend().GetWorkArea({400, 300});
    EXPECT_TRUE(Pump([&] {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(w->GetHWND()))), &frame);
      return w->IsZoomed() && Rect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height} == work;
    }));
    // The desktop keeps the window where the kit put it.
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(w->GetWindowRect(), work);
    w->Close();
    CWindowWnd::MessageLoop();
  }
}

TEST_F(GtkBackendTest, AToolTipGoesAwayWhenThePointerMovesToAControlWithoutOne) {
  auto* w = new ProbeWindow;
  ASSERT_NE(w->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, 400, 300), nullptr);
  w->MoveWindow({100, 100, 500, 400});
  w->ShowWindow(true);
  ASSERT_TRUE(Pump([&] { return w->paints > 0; }));
  // Control positions are in window coordinates; the window is at 100,100, so the helper adds 100
  // to get screen points.
  const Rect min = w->manager().FindControl("minbtn")->GetPos();
  const Rect gap = w->manager().FindControl("title_gap")->GetPos();
  auto point = [](const Rect& r, int d) {
    return std::vector<std::string>{"mousemove", "--sync", std::to_string(100 + (r.left + r.right) / 2 + d),
                                    std::to_string(100 + (r.top + r.bottom) / 2 + d)};
  };
  ASSERT_TRUE(XDoTool(point(min, 0)));
  // The second move, one pixel further on, is a motion within the same control.
  ASSERT_TRUE(XDoTool(point(min, 1)));
  ASSERT_TRUE(Pump([] { return VisibleToplevel("GtkTooltipWindow") != nullptr; })) << "no tool tip over the button";
  ASSERT_TRUE(XDoTool(point(gap, 0)));
  ASSERT_TRUE(XDoTool(point(gap, 1)));
  EXPECT_TRUE(Pump([] { return VisibleToplevel("GtkTooltipWindow") == nullptr; }));
  w->Close();
  CWindowWnd::MessageLoop();
}

}  // namespace
}  // namespace tellaro::ui
