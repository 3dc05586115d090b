#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "ui/kit/backend.h"

namespace tellaro::kit {

// The desktop backend: one undecorated RGBA GTK window per kit window, the
// GLib main loop, GLib timers.
class GtkBackend final : public Backend {
 public:
  // Nothing when GTK cannot open a display.
  static std::unique_ptr<GtkBackend> Create(int* argc, char*** argv);
  // Settings GDK reads when it first looks at the command line; Create makes
  // them, and a program that parses GTK's options earlier calls this first.
  static void PrepareEnvironment();

  std::unique_ptr<NativeWindow> CreateNativeWindow(CWindowWnd& window, const Rect& bounds) override;
  void Post(std::function<void()> task) override;
  void Run() override;
  void Quit(int exit_code) override;
  Rect GetWorkArea(Point point) override;
  std::uint64_t NowMs() override;
  void SetClipboardText(std::string_view text) override;
  std::string GetClipboardText() override;
  int ExitCode() const { return exit_code_; }

 private:
  GtkBackend() = default;
  int exit_code_ = 0;
  bool quit_ = false;
};

// The GTK window behind a kit window handle (for dialogs that need an owner).
GtkWindow* GtkWindowOf(NativeWindow* hwnd);

}  // namespace tellaro::kit
