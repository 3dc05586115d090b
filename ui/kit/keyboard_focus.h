#pragma once

#include <vector>

namespace tellaro::kit {

class CControlUI;
class CButtonUI;

// True when `control` and all its ancestors are visible.
bool IsShown(const CControlUI* control);

// The controls Tab visits under `root`, in layout order: shown, enabled tab
// stops. A tab stop's own items (rows of a list, entries of a combo) are not
// visited: the arrow keys move inside it.
std::vector<CControlUI*> TabOrder(CControlUI* root);

// The control after (or before) `from` in `order`, wrapping; the first (or
// last) one when `from` is not in it. Nothing for an empty order.
CControlUI* NextInTabOrder(const std::vector<CControlUI*>& order, const CControlUI* from, bool backward);

// The button Enter presses in the panel holding `focus`: the shown, enabled
// default button nearest to it (searched from its parent outwards), or under
// `root` when nothing has the focus.
CButtonUI* DefaultButtonFor(CControlUI* root, CControlUI* focus);

}  // namespace tellaro::kit
