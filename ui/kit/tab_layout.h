#pragma once

#include "ui/kit/container.h"

namespace tellaro::kit {

// Shows one of its items (a page) at a time, filling the layout.
class CTabLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  bool AddAt(CControlUI* control, int index) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  int GetCurSel() const { return current_; }
  // Shows page `index` and hides the others; false when out of range.
  bool SelectItem(int index);
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  int current_ = -1;
  int initial_ = 0;  // selectedid, applied as pages arrive
};

}  // namespace tellaro::kit
