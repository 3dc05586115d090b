#pragma once

#include "ui/kit/container.h"

namespace tellaro::kit {

// Places its items left to right. Items with a width keep it; the others
// share what is left. Heights fill the layout unless an item has a height.
class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  void SetPos(const Rect& rc) override;
};

}  // namespace tellaro::kit
