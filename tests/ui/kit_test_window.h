#pragma once

#include <string>
#include <vector>

#include "tests/ui/kit_test_support.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/window.h"

namespace tellaro::kit::test {

// A plain kit window showing one layout given as text; it records the
// messages it handles and hands everything to its control manager.
class LayoutWindow : public CWindowWnd {
 public:
  explicit LayoutWindow(std::string xml) : xml_(std::move(xml)) {}

  CControlManagerUI& manager() { return manager_; }
  NotifyRecorder& notes() { return notes_; }
  std::vector<UINT> messages;
  std::vector<std::pair<UINT, WPARAM>> timers;
  bool final_message = false;

  template <typename T>
  T* Find(std::string_view name) {
    return dynamic_cast<T*>(manager_.FindControl(name));
  }

 protected:
  std::string_view GetWindowClassName() const override { return "UIMainFrame"; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(msg);
    if (msg == WM_CREATE) {
      manager_.Init(this);
      CControlUI* root = manager_.BuildLayoutFromString(xml_);
      if (!root) return -1;
      manager_.AttachDialog(root);
      manager_.AddNotifier(&notes_);
      return 0;
    }
    if (msg == WM_TIMER) timers.emplace_back(msg, wparam);
    LRESULT result = 0;
    if (manager_.MessageHandler(msg, wparam, lparam, result)) return result;
    return DefWindowProc(msg, wparam, lparam);
  }
  void OnFinalMessage(HWND) override { final_message = true; }

 private:
  std::string xml_;
  CControlManagerUI manager_;
  NotifyRecorder notes_;
};

// Installs a headless backend for the test's lifetime.
class HeadlessFixture {
 public:
  HeadlessFixture() { SetBackend(&backend_); }
  ~HeadlessFixture() { SetBackend(nullptr); }
  HeadlessBackend& backend() { return backend_; }

 private:
  HeadlessBackend backend_;
};

}  // namespace tellaro::kit::test
