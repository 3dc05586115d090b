#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/list_owner.h"
#include "ui/kit/vertical_layout.h"

namespace tellaro::kit {

// One column title of a list header; a click sends "headerclick".
class CListHeaderItemUI : public CLabelUI {
 public:
  CListHeaderItemUI();
  std::string_view GetClass() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;

 private:
  std::string normal_image_;
  std::string hot_image_;
  std::string pushed_image_;
  std::string sep_image_;
  int sep_width_ = 0;
  bool hot_ = false;
  bool pushed_ = false;
};

// The row of column titles above a list's rows.
class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  std::string_view GetClass() const override;
  Size EstimateSize(Size available) override;
};

// The rows of a list. Rows given by AddRows are built when first needed (laid
// out inside the view, selected, or asked for); until then each is an empty
// place of a known height, so a list costs what it shows, not what it holds.
class CListBodyUI : public CVerticalLayoutUI {
 public:
  // Builds the row for the `source`-th of the rows given to one AddRows.
  using RowBuilder = std::function<CControlUI*(int source)>;

  explicit CListBodyUI(IListOwnerUI* owner) : owner_(owner) {}
  // Appends `count` rows, each `height` high until built by `build`.
  void AddRows(int count, int height, RowBuilder build);
  // Top of row `index` below the first row's top, and its height; neither
  // builds a row.
  int RowTop(int index) const;
  int RowHeight(int index) const;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(const CControlUI* control) const override;
  bool AddAt(CControlUI* control, int index) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  void SetManager(CControlManagerUI* manager, CControlUI* parent) override;
  void SetPos(const Rect& rc) override;
  CControlUI* FindControl(const std::function<bool(CControlUI*)>& visit) override;

 private:
  CControlUI* Build(int index);
  // Height with padding of item `index`, built or not.
  int Span(int index, int width) const;

  IListOwnerUI* owner_;
  std::vector<int> sources_;  // per item: its source index while not built, else -1
  int unbuilt_ = 0;
  int unbuilt_height_ = 0;
  RowBuilder build_;
};

// A scrolling list of rows (CListLabelElementUI, CListContainerElementUI)
// under an optional header. Item operations address the rows only.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  std::string_view GetClass() const override;

  CListHeaderUI* GetHeader() const { return header_; }
  CVerticalLayoutUI* GetList() const { return body_; }
  // Appends `count` rows built by `build` only when needed; see CListBodyUI.
  void AddRows(int count, int height, CListBodyUI::RowBuilder build);

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(const CControlUI* control) const override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  const ListInfo& GetListInfo() const override { return info_; }
  // -1 when nothing is selected.
  int GetCurSel() const override { return current_; }
  // Selects a row and sends "itemselect" (nothing when it is already the
  // selection); -1 clears the selection.
  bool SelectItem(int index) override;
  // Scrolls so that row `index` is in view.
  void EnsureVisible(int index);

  void SetAttribute(std::string_view name, std::string_view value) override;
  bool IsTabStop() const override { return true; }
  void DoEvent(TEventUI& event) override;

 private:
  CListHeaderUI* header_;
  CListBodyUI* body_;
  ListInfo info_;
  int current_ = -1;
};

}  // namespace tellaro::kit
