#pragma once

#include <vector>

#include "ui/kit/control.h"

namespace tellaro::kit {

// The arithmetic both linear layouts share: lengths along the main axis for
// the items of a layout whose free length is `available`.
struct FlowItem {
  int want = 0;  // 0: share the rest
  int min = 0;
  int max = 0;
  int margin = 0;  // padding before and after, together
};

// Returns one length per item; the sum of lengths, margins and gaps fills
// `available` when some item shares the rest.
std::vector<int> DistributeLengths(const std::vector<FlowItem>& items, int available, int gap);

}  // namespace tellaro::kit
