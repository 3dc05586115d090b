#include "tests/ui/main_layout_places.h"

#include "app/resource_file.h"
#include "app/startup.h"
#include "ui/kit/headless_backend.h"
#include "ui/kit/resources.h"
#include "ui/skinned_window.h"

namespace tellaro::ui::testing {

std::map<std::string, kit::Rect> MainLayoutPlaces(const std::string& folder) {
  std::map<std::string, kit::Rect> places;
  if (!WriteResourceFile(folder + "/skin.dat", ResourceId::kSkinArchive, true)) return places;
  kit::HeadlessBackend backend;
  kit::SetBackend(&backend);
  kit::SetResourceFolder(folder);
  kit::SetResourceArchive("skin.dat");
  auto* window = new SkinnedWindow(kMainLayout, false);
  if (window->Create(nullptr, "Tellaro", kMainWindowStyle, 0, 0, 0, 280, 430)) {
    kit::CControlManagerUI& manager = window->manager();
    auto read = [&](std::initializer_list<const char*> names) {
      manager.UpdateLayout();
      for (const char* name : names) {
        if (kit::CControlUI* control = manager.FindControl(name)) places[name] = control->GetPos();
      }
    };
    read({"login_uname", "login_upwd", "login_submit", "closebtn", "login_panel"});
    manager.FindControl("login_panel")->SetVisible(false);
    manager.FindControl("main_panel")->SetVisible(true);
    read({"btn_dial", "btn_hang", "edit_dialnum"});
    window->Close();
  }
  backend.RunPending();
  kit::SetResourceArchive("");
  kit::SetResourceFolder("");
  kit::SetBackend(nullptr);
  return places;
}

}  // namespace tellaro::ui::testing
