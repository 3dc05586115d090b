#pragma once

#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/list_owner.h"

namespace tellaro::kit {

// A row of a list or combo box showing one text. A click selects it
// ("itemclick", then "itemselect" from the owner); a double click sends
// "itemactivate".
class CListLabelElementUI : public CLabelUI, public IListItemUI {
 public:
  std::string_view GetClass() const override;
  void SetOwner(IListOwnerUI* owner) override { owner_ = owner; }
  IListOwnerUI* GetOwner() const override { return owner_; }
  bool IsSelected() const override { return selected_; }
  void SetSelected(bool selected) override;

  Size EstimateSize(Size available) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  IListOwnerUI* owner_ = nullptr;
  bool selected_ = false;
};

// A row of a list that holds other controls, laid out left to right.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  std::string_view GetClass() const override;
  void SetOwner(IListOwnerUI* owner) override { owner_ = owner; }
  IListOwnerUI* GetOwner() const override { return owner_; }
  bool IsSelected() const override { return selected_; }
  void SetSelected(bool selected) override;

  Size EstimateSize(Size available) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(cairo_t* cr) override;

 private:
  IListOwnerUI* owner_ = nullptr;
  bool selected_ = false;
};

// Default height of a row that sets none.
int DefaultRowHeight(const CControlUI& row, int font);

}  // namespace tellaro::kit
