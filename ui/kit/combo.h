#pragma once

#include <memory>
#include <string>

#include "ui/kit/container.h"
#include "ui/kit/list_owner.h"

namespace tellaro::kit {

class ComboDropList;

// A box showing the selected one of its rows; a click drops the rows down in
// a list above the window's content.
class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  std::string_view GetClass() const override;

  bool AddAt(CControlUI* control, int index) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  int GetItemIndex(const CControlUI* control) const override { return CContainerUI::GetItemIndex(control); }

  const ListInfo& GetListInfo() const override { return info_; }
  int GetCurSel() const override { return current_; }
  // Selects a row, clamping the index to the last row, and sends
  // "itemselect" when the selection changes.
  bool SelectItem(int index) override;
  const std::string& GetText() const override;

  bool IsDropped() const;
  void ShowDropList(bool show);
  Size GetDropBoxSize() const { return drop_size_; }

  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetPos(const Rect& rc) override;
  void DoPaint(cairo_t* cr, const Rect& dirty) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  void DoEvent(TEventUI& event) override;
  bool IsTabStop() const override { return true; }
  bool Activate() override;
  CControlUI* FindControlAt(Point pt) override;

 private:
  ListInfo info_;
  int current_ = -1;
  Size drop_size_{0, 150};
  Rect text_padding_{4, 0, 4, 0};
  std::string normal_image_;
  std::string hot_image_;
  std::string pushed_image_;
  std::string disabled_image_;
  bool hot_ = false;
  std::unique_ptr<ComboDropList> drop_;
};

}  // namespace tellaro::kit
