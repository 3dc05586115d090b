#include "ui/skin_text.h"

#include "ui/kit/control_manager.h"

namespace tellaro::ui {

std::string SkinText(const kit::CControlManagerUI* manager, std::string_view key) {
  if (!manager) return {};
  const kit::CControlUI* control = manager->FindControl(key);
  return control ? control->GetText() : std::string();
}

}  // namespace tellaro::ui
