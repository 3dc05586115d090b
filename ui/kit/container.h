#pragma once

#include <vector>

#include "ui/kit/control.h"
#include "ui/kit/scroll_bar.h"

namespace tellaro::kit {

// A control that owns child controls (its items) and may scroll them.
// Each item of a plain container fills the inner rectangle (items with a
// fixed size keep it, at the top-left corner).
class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  std::string_view GetClass() const override;
  void SetManager(CControlManagerUI* manager, CControlUI* parent) override;

  // Items; the container owns them and destroys removed ones.
  virtual CControlUI* GetItemAt(int index) const;
  virtual int GetItemIndex(const CControlUI* control) const;
  virtual int GetCount() const { return static_cast<int>(items_.size()); }
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  virtual bool Remove(CControlUI* control);
  virtual bool RemoveAt(int index);
  virtual void RemoveAll();

  const Rect& GetInset() const { return inset_; }
  void SetInset(const Rect& inset);
  int GetChildPadding() const { return child_padding_; }
  void SetChildPadding(int padding);

  // Vertical scrolling of the content (enabled with vscrollbar="true").
  void EnableScrollBar(bool vertical, bool horizontal = false);
  int GetScrollPos() const { return scroll_y_; }
  int GetScrollRange() const { return scroll_range_; }
  void SetScrollPos(int y);

  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetPos(const Rect& rc) override;
  void DoPaint(cairo_t* cr, const Rect& dirty) override;
  void DoEvent(TEventUI& event) override;
  CControlUI* FindControlAt(Point pt) override;
  CControlUI* FindControl(const std::function<bool(CControlUI*)>& visit) override;

 protected:
  // Number of this container's own items (lists redirect the public count to their rows).
  int ItemCount() const { return static_cast<int>(items_.size()); }
  // Places floating items (relative to this control's top-left corner).
  void PlaceFloat(CControlUI* item);
  // Inner rectangle left after inset and scroll bar.
  Rect ContentRect() const;
  Rect ScrollBarRect() const;
  Rect ThumbRect() const;
  void PaintScrollBar(cairo_t* cr);
  // The scroll bar's look: the window's default, then this container's own.
  void UpdateScrollBarStyle();
  void SetThumbHot(bool hot);
  // Records the index range of items laid out inside the view; painting and
  // hit tests visit only these.
  void SetVisibleRange(int begin, int end);

  std::vector<CControlUI*> items_;
  Rect inset_;
  int child_padding_ = 0;
  bool vscroll_ = false;
  int scroll_y_ = 0;
  int scroll_range_ = 0;
  int view_begin_ = 0;
  int view_end_ = 0;
  bool thumb_drag_ = false;
  bool thumb_hot_ = false;
  int drag_start_y_ = 0;
  int drag_start_pos_ = 0;
  std::string own_scroll_style_;
  ScrollBarStyle scroll_style_;
};

}  // namespace tellaro::kit
