#include "ui/kit/flow_layout.h"

#include <algorithm>

namespace tellaro::kit {

std::vector<int> DistributeLengths(const std::vector<FlowItem>& items, int available, int gap) {
  std::vector<int> out(items.size(), 0);
  if (items.empty()) return out;
  int used = gap * (static_cast<int>(items.size()) - 1);
  std::vector<bool> flex(items.size(), false);
  int flex_count = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    used += items[i].margin;
    if (items[i].want > 0) {
      out[i] = std::clamp(items[i].want, items[i].min, std::max(items[i].min, items[i].max));
      used += out[i];
    } else {
      flex[i] = true;
      ++flex_count;
    }
  }
  // Shares that hit a minimum or maximum are fixed there and the rest is
  // shared again among the others.
  bool changed = true;
  while (flex_count > 0 && changed) {
    changed = false;
    const int share = std::max(0, available - used) / flex_count;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!flex[i]) continue;
      int clamped = std::clamp(share, items[i].min, std::max(items[i].min, items[i].max));
      if (clamped != share) {
        out[i] = clamped;
        used += clamped;
        flex[i] = false;
        --flex_count;
        changed = true;
      }
    }
  }
  if (flex_count > 0) {
    int rest = std::max(0, available - used);
    const int share = rest / flex_count;
    int remainder = rest - share * flex_count;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!flex[i]) continue;
      out[i] = share;
      // The last shared item takes the rounding remainder, so the layout ends flush.
      if (--flex_count == 0) out[i] += remainder;
    }
  }
  return out;
}

}  // namespace tellaro::kit
