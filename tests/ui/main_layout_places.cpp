/*
 * Finds where the built-in skin's layouts place named controls by opening a real skinned window on
 * the headless backend and reading each control's rectangle into a name-keyed map. ReadLayout sets
 * up and later clears the process-wide backend and resource settings around one window. It hands
 * the window to a callback, which shows the wanted panel and calls ReadPlaces. ReadPlaces
 * recomputes the layout before reading positions.
 */
#include "tests/ui/main_layout_places.h"

#include <functional>

#include "app/resource_file.h"
#include "ui/main_layout.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/resources.h"
#include "ui/skinned_window.h"

namespace tellaro::ui::testing {
namespace {

// Opens `layout` from the built-in skin on the headless backend and hands
// its window to `read`.
void ReadLayout(const std::string& folder, const std::string& layout, bool is_dialog, kit::Size size,
                const std::function<void(SkinnedWindow&)>& read) {
  // If the skin archive cannot be written, nothing is set up and the callback never runs, so
  // callers get an empty map.
  if (!WriteResourceFile(folder + "/skin.dat", ResourceId::kSkinArchive, true)) return;
  kit::HeadlessBackend backend;
  kit::SetBackend(&backend);
  kit::SetResourceFolder(folder);
  kit::SetResourceArchive("skin.dat");
  auto* window = new SkinnedWindow(layout, is_dialog);
  if (window->Create(nullptr, "Tellaro", is_dialog ? kDialogStyle : kMainWindowStyle, 0, 0, 0, size.cx, size.cy)) {
    read(*window);
    window->Close();
  }
  // Lets the close and any queued work finish while the local backend is still installed. The
  // settings are then reset in reverse order of setup.
  backend.RunPending();
  kit::SetResourceArchive("");
  kit::SetResourceFolder("");
  kit::SetBackend(nullptr);
}

void ReadPlaces(kit::CControlManagerUI& manager, std::initializer_list<const char*> names,
                std::map<std::string, kit::Rect>& places) {
  // Positions are only current after a layout pass, so visibility changes made just before take
  // effect here.
  manager.UpdateLayout();
  for (const char* name : names) {
    // Names with no matching control get no entry. A name read twice keeps its later place.
    if (kit::CControlUI* control = manager.FindControl(name)) places[name] = control->GetPos();
  }
}

}  // namespace

std::map<std::string, kit::Rect> MainLayoutPlaces(const std::string& folder) {
  std::map<std::string, kit::Rect> places;
  ReadLayout(folder, kMainLayout, false, {280, 430}, [&](SkinnedWindow& window) {
    kit::CControlManagerUI& manager = window.manager();
    ReadPlaces(manager,
               {"login_uname", "login_upwd", "login_rmbpwd", "login_submit", "login_status", "closebtn", "login_panel"},
               places);
    // Main-panel controls are laid out only while their panel is shown, so the login panel is
    // hidden first.
    manager.FindControl("login_panel")->SetVisible(false);
    manager.FindControl("main_panel")->SetVisible(true);
    ReadPlaces(manager, {"btn_dial", "btn_hang", "btn_his"}, places);
    // The dial display shows in the recent calls' place, once there is a number.
    manager.FindControl("last_callhis_list")->SetVisible(false);
    manager.FindControl("edit_dialnum")->SetVisible(true);
    ReadPlaces(manager, {"edit_dialnum"}, places);
  });
  return places;
}

std::map<std::string, kit::Rect> MainPanelPlaces(const std::string& folder, std::initializer_list<const char*> names) {
  std::map<std::string, kit::Rect> places;
  ReadLayout(folder, kMainLayout, false, {280, 430}, [&](SkinnedWindow& window) {
    window.manager().FindControl("login_panel")->SetVisible(false);
    window.manager().FindControl("main_panel")->SetVisible(true);
    ReadPlaces(window.manager(), names, places);
  });
  return places;
}

std::map<std::string, kit::Rect> DialogLayoutPlaces(const std::string& folder, const std::string& layout,
                                                    kit::Size size, std::initializer_list<const char*> names) {
  std::map<std::string, kit::Rect> places;
  // Dialogs get the dialog style and the caller's size, and no panel switching.
  ReadLayout(folder, layout, true, size, [&](SkinnedWindow& window) { ReadPlaces(window.manager(), names, places); });
  return places;
}

}  // namespace tellaro::ui::testing
