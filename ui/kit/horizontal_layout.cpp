/*
 * Lays out the visible, non-floating items side by side. Each item's estimated size is gathered
 * first. DistributeLengths turns the estimates, limits and paddings into one width per item. A
 * second pass then walks `x` from the left, places each item at its width and gives it a clamped
 * height. Floating items are placed on their own and take no width.
 */
#include "ui/kit/horizontal_layout.h"

#include <algorithm>

#include "ui/kit/flow_layout.h"

namespace tellaro::kit {

std::string_view CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

void CHorizontalLayoutUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  // A horizontal layout never scrolls, so each layout pass resets the range left by an earlier
  // one.
  scroll_range_ = 0;
  Rect inner = pos_.Deflate(inset_);
  std::vector<FlowItem> flow;
  std::vector<CControlUI*> placed;
  std::vector<int> heights;
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item);
      continue;
    }
    const Rect& pad = item->GetPadding();
    // The height offered excludes the item's vertical padding, so the estimate is for the item's
    // own box.
    Size want = item->EstimateSize({inner.Width(), inner.Height() - pad.top - pad.bottom});
    flow.push_back({want.cx, item->GetMinWidth(), item->GetMaxWidth(), pad.left + pad.right});
    placed.push_back(item);
    heights.push_back(want.cy);
  }
  std::vector<int> widths = DistributeLengths(flow, inner.Width(), child_padding_);
  int x = inner.left;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    CControlUI* item = placed[i];
    const Rect& pad = item->GetPadding();
    int left = x + pad.left;
    int right = left + widths[i];
    // The next item starts after this item's right padding and the gap between items; e.g. right
    // 80, pad.right 2, child_padding_ 4 gives the next x as 86.
    x = right + pad.right + child_padding_;
    int avail = inner.Height() - pad.top - pad.bottom;
    // An estimated height of 0 means the item fills the height left inside its padding.
    int cy = heights[i] > 0 ? heights[i] : avail;
    // Using max(min, max) as the upper bound keeps the range ordered, as std::clamp needs; with
    // min 30 and max 0 the height is always 30.
    cy = std::clamp(cy, item->GetMinHeight(), std::max(item->GetMinHeight(), item->GetMaxHeight()));
    item->SetPos({left, inner.top + pad.top, right, inner.top + pad.top + cy});
  }
  SetVisibleRange(0, ItemCount());
}

}  // namespace tellaro::kit
