/*
 * Walks the control tree for keyboard handling. Tab order comes from a depth-first walk of visible
 * controls that stops at each tab stop. NextInTabOrder steps through that list with wrap-around.
 * Enter's default button is found by searching whole subtrees, first under the focus's parent and
 * then under each ancestor in turn.
 */
#include "ui/kit/keyboard_focus.h"

#include <algorithm>

#include "ui/kit/button.h"
#include "ui/kit/container.h"

namespace tellaro::kit {
namespace {

// An invisible control hides its whole subtree. Controls are appended in child order, so the order
// follows the layout.
void CollectTabStops(CControlUI* control, std::vector<CControlUI*>& order) {
  if (!control->IsVisible()) return;
  // The walk never descends into a tab stop, even a disabled one, so a disabled tab stop also
  // hides whatever it holds.
  if (control->IsTabStop()) {
    if (control->IsEnabled()) order.push_back(control);
    return;
  }
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i) CollectTabStops(container->GetItemAt(i), order);
  }
}

// Depth-first in child order: the first enabled default button found wins, and invisible subtrees
// are skipped.
CButtonUI* FindDefaultButton(CControlUI* control) {
  if (!control->IsVisible()) return nullptr;
  if (auto* button = dynamic_cast<CButtonUI*>(control); button && button->IsDefault() && button->IsEnabled())
    return button;
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i)
      if (CButtonUI* found = FindDefaultButton(container->GetItemAt(i))) return found;
  }
  return nullptr;
}

}  // namespace

bool IsShown(const CControlUI* control) {
  for (const CControlUI* c = control; c; c = c->GetParent())
    if (!c->IsVisible()) return false;
  // A null control gives false, since the loop then never runs.
  return control != nullptr;
}

std::vector<CControlUI*> TabOrder(CControlUI* root) {
  std::vector<CControlUI*> order;
  if (root) CollectTabStops(root, order);
  return order;
}

CControlUI* NextInTabOrder(const std::vector<CControlUI*>& order, const CControlUI* from, bool backward) {
  if (order.empty()) return nullptr;
  const auto at = std::find(order.begin(), order.end(), from);
  // When `from` is not in the order (e.g. nothing focused), forward starts at the first stop and
  // backward at the last.
  if (at == order.end()) return backward ? order.back() : order.front();
  const auto index = static_cast<std::size_t>(at - order.begin());
  const std::size_t n = order.size();
  // Adding n - 1 instead of subtracting 1 avoids unsigned underflow; e.g. with n 3 and index 0,
  // going backward gives (0+2)%3 = 2.
  return order[backward ? (index + n - 1) % n : (index + 1) % n];
}

CButtonUI* DefaultButtonFor(CControlUI* root, CControlUI* focus) {
  if (!root) return nullptr;
  // A missing or hidden focus falls back to the search under `root`.
  if (!focus || !IsShown(focus)) return FindDefaultButton(root);
  // Each ancestor's whole subtree is searched, so a default button in an inner panel wins over one
  // in an outer panel.
  for (CControlUI* panel = focus->GetParent(); panel; panel = panel->GetParent())
    if (CButtonUI* found = FindDefaultButton(panel)) return found;
  return nullptr;
}

}  // namespace tellaro::kit
