// The GTK backend on a real X server (run under xvfb-run by CTest).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <thread>

#include "tests/ui/frame_test_skin.h"
#include "ui/kit/gtk_backend.h"
#include "ui/skinned_window.h"

namespace tellaro::ui {
namespace {

using namespace tellaro::kit;

// A main-window-like frame that records what reached it.
class ProbeWindow : public SkinnedWindow {
 public:
  ProbeWindow() : SkinnedWindow("frame.xml", false) {}
  std::vector<UINT> timers;
  std::vector<UINT> posted;
  int paints = 0;

 protected:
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
    if (msg == WM_DESTROY) PostQuitMessage(3);
    return SkinnedWindow::HandleMessage(msg, wparam, lparam);
  }
};

// Runs the GLib loop until `done` or a generous time-out.
template <typename Done>
bool Pump(Done done) {
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  return done();
}

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::unique_ptr<GtkBackend> backend = GtkBackend::Create(nullptr, nullptr);
    if (!backend) GTEST_SKIP() << "no X display";
    SetBackend(backend.get());
    backend_ = backend.get();
  }
  void TearDown() override { SetBackend(nullptr); }
  GtkBackend* backend_ = nullptr;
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
  EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(gtk)), 240.0 / 255.0, 0.01);
  EXPECT_TRUE(Pump([&] { return w->paints > 0; }));
  w->SetTimer(100, 10);
  w->SetTimer(101, 30);
  EXPECT_TRUE(Pump([&] { return w->timers.size() == 2; }));
  EXPECT_EQ(w->timers, (std::vector<UINT>{100, 101}));
  std::thread worker([w] {
    for (WPARAM i = 0; i < 20; ++i) w->PostMessage(WM_USER, i);
  });
  worker.join();
  EXPECT_TRUE(Pump([&] { return w->posted.size() == 20; }));
  for (UINT i = 0; i < 20; ++i) EXPECT_EQ(w->posted[i], i);
  // Maximising fills the monitor's work area.
  Rect before = w->GetWindowRect();
  w->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  Rect work = GetBackend().GetWorkArea({before.left, before.top});
  EXPECT_EQ(w->GetWindowRect(), work);
  w->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(w->GetWindowRect(), before);
  // Pointer shapes a control asks for reach the desktop window.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk));
  w->GetHWND()->SetCursor(Cursor::kHand);
  EXPECT_NE(gdk_window_get_cursor(surface), nullptr);
  w->GetHWND()->SetCursor(Cursor::kArrow);
  EXPECT_EQ(gdk_window_get_cursor(surface), nullptr);
  w->Close();
  CWindowWnd::MessageLoop();
  EXPECT_EQ(backend_->ExitCode(), 3);
}

TEST_F(GtkBackendTest, ClipboardCarriesUnicodeText) {
  backend_->SetClipboardText("电话 123");
  EXPECT_EQ(backend_->GetClipboardText(), "电话 123");
  backend_->SetClipboardText("");
  EXPECT_EQ(backend_->GetClipboardText(), "");
}

}  // namespace
}  // namespace tellaro::ui
