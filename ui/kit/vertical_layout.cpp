/*
 * Stacks the visible, non-floating items top to bottom; floating items are placed apart by
 * PlaceFloat. A first pass records each item's estimated size, its height limits and its vertical
 * padding, and DistributeLengths turns these into one height per item. The summed height sets the
 * scroll range when vscroll_ is on. A second pass positions the items from the scroll offset down
 * and skips those outside the view while scrolling. It then reports the first and one-past-last
 * indices it placed as the visible range.
 */
#include "ui/kit/vertical_layout.h"

#include <algorithm>

#include "ui/kit/flow_layout.h"

namespace tellaro::kit {

std::string_view CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

void CVerticalLayoutUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  Rect inner = pos_.Deflate(inset_);
  std::vector<FlowItem> flow;
  std::vector<CControlUI*> placed;
  std::vector<int> widths;
  std::vector<int> indices;
  flow.reserve(items_.size());
  indices.reserve(items_.size());
  placed.reserve(items_.size());
  widths.reserve(items_.size());
  for (int index = 0; index < ItemCount(); ++index) {
    CControlUI* item = items_[static_cast<std::size_t>(index)];
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item);
      continue;
    }
    const Rect& pad = item->GetPadding();
    // The width offered to the estimate leaves out the item's left and right padding. The height
    // offered is the whole inner height.
    Size want = item->EstimateSize({inner.Width() - pad.left - pad.right, inner.Height()});
    flow.push_back({want.cy, item->GetMinHeight(), item->GetMaxHeight(), pad.top + pad.bottom});
    placed.push_back(item);
    widths.push_back(want.cx);
    indices.push_back(index);
  }
  std::vector<int> heights = DistributeLengths(flow, inner.Height(), child_padding_);
  // Gaps count only between items, so one item has none and an empty layout gets max(0, -1) = 0.
  // For heights 20, 30 and 40, no padding and a gap of 5, the total is 10 + 90 = 100.
  int total = child_padding_ * std::max(0, static_cast<int>(flow.size()) - 1);
  for (std::size_t i = 0; i < flow.size(); ++i) total += heights[i] + flow[i].margin;
  // Inner height 80 against a total of 100 gives a range of 20. Without vscroll_ the range stays 0
  // and content past the bottom is laid out anyway.
  scroll_range_ = vscroll_ ? std::max(0, total - inner.Height()) : 0;
  // Clamping keeps an old offset valid after the content shrinks.
  scroll_y_ = std::clamp(scroll_y_, 0, scroll_range_);
  if (scroll_range_ > 0) inner = ContentRect();

  int y = inner.top - scroll_y_;
  int begin = -1, end = -1;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    CControlUI* item = placed[i];
    const Rect& pad = item->GetPadding();
    int top = y + pad.top;
    int bottom = top + heights[i];
    // y moves on even for skipped items, so the items after them keep their places.
    y = bottom + pad.bottom + child_padding_;
    // Items wholly outside the view keep their previous positions.
    if (scroll_range_ > 0 && (bottom <= inner.top || top >= inner.bottom)) continue;
    int avail = inner.Width() - pad.left - pad.right;
    // An estimated width of 0 or less means filling the row. A max width below the min becomes the
    // min: min 50 and max 0 clamp any width to 50.
    int cx = widths[i] > 0 ? widths[i] : avail;
    cx = std::clamp(cx, item->GetMinWidth(), std::max(item->GetMinWidth(), item->GetMaxWidth()));
    item->SetPos({inner.left + pad.left, top, inner.left + pad.left + cx, bottom});
    int index = indices[i];
    // These are indices into items_, which counts hidden and floating items too.
    if (begin < 0) begin = index;
    end = index + 1;
  }
  // When nothing was placed, begin and end stay -1 and become the range 0..0.
  if (scroll_range_ > 0) SetVisibleRange(std::max(0, begin), std::max(0, end));
  else SetVisibleRange(0, ItemCount());
}

}  // namespace tellaro::kit
