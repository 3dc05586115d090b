/*
 * Searches a control tree depth first. The class name decides whether a control is searched as a
 * container, and dynamic_cast then reaches its children.
 */
#include "ui/dialogs/find_child_control.h"

#include "ui/kit/container.h"

namespace tellaro::dialogs {

kit::CControlUI* FindChildControl(kit::CControlUI* control, std::string_view name) {
  if (!control) return nullptr;
  const std::string_view kind = control->GetClass();
  if (kind.find("Container") == std::string_view::npos && kind.find("Layout") == std::string_view::npos) {
    return control->GetName() == name ? control : nullptr;
  }
  auto* container = dynamic_cast<kit::CContainerUI*>(control);
  // A class whose name says container but which is no CContainerUI gives null.
  if (!container) return nullptr;
  for (int i = 0; i < container->GetCount(); ++i) {
    kit::CControlUI* child = container->GetItemAt(i);
    // Children are compared by name whether they are containers or not, so only the control passed
    // in is never compared.
    if (child->GetName() == name) return child;
    if (kit::CControlUI* found = FindChildControl(child, name)) return found;
  }
  return nullptr;
}

}  // namespace tellaro::dialogs
