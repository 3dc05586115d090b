#pragma once

#include "ui/kit/container.h"

namespace tellaro::kit {

// Stacks its items top to bottom. Items with a height keep it; the others
// share what is left. Widths fill the layout unless an item has a width.
// With a vertical scroll bar, only the items inside the view are laid out.
class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  void SetPos(const Rect& rc) override;
};

}  // namespace tellaro::kit
