#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/resource_file.h"
#include "dialog_database.h"
#include "support/desktop/scripted_message_box.h"
#include "support/temp_folder.h"
#include "ui/dialogs/main_window_dialer.h"
#include "ui/kit/container.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/list.h"
#include "ui/kit/resources.h"
#include "ui/kit/window.h"
#include "ui/skinned_window.h"

namespace tellaro::testing {

// Stands in for the main window: records what the dialogs dial.
class RecordingDialer final : public dialogs::MainWindowDialer {
 public:
  bool LineIsFree() const override { return line_free; }
  void DialThroughMainWindow(const std::string& number) override { dialed.push_back(number); }

  bool line_free = true;
  std::vector<std::string> dialed;
};

// A dialog under test that reports its own deletion.
template <typename Dialog>
class Watched : public Dialog {
 public:
  Watched(ConfigDatabase& db, dialogs::MainWindowDialer& dialer, bool* deleted) : Dialog(db, dialer), deleted_(deleted) {}
  ~Watched() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// The headless desktop with the built-in skin, scripted message boxes, a
// fresh database and a recording main window.
class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() {
    kit::SetBackend(&backend_);
    EXPECT_TRUE(WriteResourceFile(folder_.File("skin.dat"), ResourceId::kSkinArchive, false));
    kit::SetResourceFolder(folder_.path());
    kit::SetResourceArchive("skin.dat");
    platform::SetMessageBoxService(&boxes_);
  }
  ~DialogFixture() override {
    for (std::size_t i = 0; i < open_.size(); ++i) {
      if (!*deleted_[i]) open_[i]->Close();
    }
    backend_.RunPending();
    platform::SetMessageBoxService(nullptr);
    kit::SetResourceArchive("");
    kit::SetResourceFolder("");
    kit::SetBackend(nullptr);
  }

  // Opens a dialog as the main window does; the fixture closes it at the end
  // unless it went away by itself.
  template <typename Dialog>
  Dialog* Open() {
    deleted_.push_back(std::make_unique<bool>(false));
    auto* dialog = new Watched<Dialog>(data_.db(), dialer_, deleted_.back().get());
    EXPECT_TRUE(dialog->Create(nullptr, "Tellaro", ui::kDialogStyle, 0, 0, 0, 800, 400));
    dialog->CenterWindow();
    dialog->ShowWindow(true);
    dialog->manager().UpdateLayout();
    open_.push_back(dialog);
    return dialog;
  }
  bool Deleted(std::size_t index) const { return *deleted_[index]; }

  template <typename T = kit::CControlUI>
  static T* Find(ui::SkinnedWindow* dialog, std::string_view name) {
    return dynamic_cast<T*>(dialog->manager().FindControl(name));
  }
  // A real mouse click in the middle of `control`.
  void Click(ui::SkinnedWindow* dialog, kit::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    dialog->manager().UpdateLayout();
    const kit::Rect& r = control->GetPos();
    ASSERT_GT(r.Width(), 0) << control->GetName();
    backend_.Click(*dialog, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  void Click(ui::SkinnedWindow* dialog, std::string_view name) { Click(dialog, Find(dialog, name)); }

  // Whether the last box shown since the previous look is the error box that
  // tells of a change the database refused: `text`, then SQLite's reason.
  bool ToldOfRefusedChange(std::string_view text) {
    const auto shown = boxes_.TakeShown();
    return !shown.empty() && shown.back().text.starts_with(std::string(text) + "\n") &&
           shown.back().text.find("readonly") != std::string::npos &&
           shown.back().flags == (platform::kMbOk | platform::kMbIconError);
  }

  // The control named `name` inside row `index` of `list`.
  static kit::CControlUI* InRow(kit::CListUI* list, int index, std::string_view name) {
    kit::CControlUI* row = list->GetItemAt(index);
    if (!row) return nullptr;
    return row->FindControl([name](kit::CControlUI* c) { return c->GetName() == name; });
  }

  kit::HeadlessBackend backend_;
  TempFolder folder_;
  platform::ScriptedMessageBox boxes_;
  DialogDatabase data_;
  RecordingDialer dialer_;
  std::vector<ui::SkinnedWindow*> open_;
  std::vector<std::unique_ptr<bool>> deleted_;
};

}  // namespace tellaro::testing
