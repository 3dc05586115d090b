#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/kit/event.h"
#include "ui/kit/geometry.h"

namespace tellaro::kit {

class CControlManagerUI;

// The base of every control: a named rectangle in a window's control tree with
// a background (colour, image, border), layout hints for its parent and the
// notifications of a window.
class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  // Never shared by two controls of one process, unlike an address a
  // destroyed control leaves to the next.
  std::uint64_t Serial() const { return serial_; }
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Class name as the layouts and hit test know it ("ControlUI", "ButtonUI", ...).
  virtual std::string_view GetClass() const;

  const std::string& GetName() const { return name_; }
  void SetName(std::string_view name);
  CControlUI* GetParent() const { return parent_; }
  CControlManagerUI* GetManager() const { return manager_; }
  // Attaches this control (and, for containers, its items) to a window.
  virtual void SetManager(CControlManagerUI* manager, CControlUI* parent);

  virtual const std::string& GetText() const { return text_; }
  // Repaints only when the text changes.
  virtual void SetText(std::string_view text);
  const std::string& GetToolTip() const { return tooltip_; }
  // What assistive technology calls the control when its text does not say
  // it (an icon-only button): layout attribute "accname", else the tool tip.
  const std::string& GetAccessibleName() const { return accessible_name_.empty() ? tooltip_ : accessible_name_; }
  void SetToolTip(std::string_view text) { tooltip_ = std::string(text); }
  // True for a list or layout whose rows or options choose the page shown
  // elsewhere (layout attribute accrole="pagetablist"): assistive technology
  // reads it as page tabs.
  bool IsPageTabList() const { return page_tab_list_; }

  // Geometry. The position is in window client coordinates, valid after the
  // window's layout ran (the manager lays out before painting and hit tests).
  const Rect& GetPos() const { return pos_; }
  virtual void SetPos(const Rect& rc);
  int GetFixedWidth() const { return fixed_.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return fixed_.cy; }
  void SetFixedHeight(int cy);
  int GetMinWidth() const { return min_.cx; }
  void SetMinWidth(int cx);
  int GetMaxWidth() const { return max_.cx; }
  void SetMaxWidth(int cx);
  int GetMinHeight() const { return min_.cy; }
  void SetMinHeight(int cy);
  int GetMaxHeight() const { return max_.cy; }
  void SetMaxHeight(int cy);
  // Outer margin the parent layout keeps around this control.
  const Rect& GetPadding() const { return padding_; }
  void SetPadding(const Rect& padding);
  // A floating control is placed at its "pos" relative to its parent's
  // top-left corner instead of in the parent's flow.
  bool IsFloat() const { return float_; }
  void SetFloat(bool on);
  const Rect& GetFloatPos() const { return float_pos_; }
  // Size wanted in the parent's flow; 0 in a dimension means "share the rest".
  virtual Size EstimateSize(Size available);

  const std::string& GetUserData() const { return user_data_; }
  void SetUserData(std::string_view data) { user_data_ = std::string(data); }
  std::uintptr_t GetTag() const { return tag_; }
  void SetTag(std::uintptr_t tag) { tag_ = tag; }

  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible = true);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  bool IsFocused() const;
  virtual void SetFocus();
  // Whether Tab stops at this control; plain controls and layouts are passed over.
  virtual bool IsTabStop() const { return false; }

  std::uint32_t GetBkColor() const { return bk_color_; }
  void SetBkColor(std::uint32_t argb);
  void SetBorderColor(std::uint32_t argb);
  void SetBorderSize(int size);
  const std::string& GetBkImage() const { return bk_image_; }
  void SetBkImage(std::string_view image);

  // One layout attribute; unknown names are ignored.
  virtual void SetAttribute(std::string_view name, std::string_view value);
  // name="value" pairs separated by a blank, applied in order.
  CControlUI* ApplyAttributeList(std::string_view list);

  void Invalidate();
  // This control's size hints changed: its parent must lay out again.
  void NeedParentUpdate();
  void NeedUpdate();

  // Painting, in window client coordinates; `dirty` limits the work.
  virtual void DoPaint(cairo_t* cr, const Rect& dirty);
  virtual void PaintBkColor(cairo_t* cr);
  virtual void PaintBkImage(cairo_t* cr);
  virtual void PaintStatusImage(cairo_t* cr);
  virtual void PaintText(cairo_t* cr);
  virtual void PaintBorder(cairo_t* cr);
  // The ring that shows the keyboard focus: a dotted frame in the focus
  // border colour, or else in the window's text colour.
  virtual void PaintFocusRing(cairo_t* cr);
  // Draws an image reference into this control's rectangle (or `area`).
  bool DrawImage(cairo_t* cr, std::string_view image);
  bool DrawImage(cairo_t* cr, std::string_view image, const Rect& area);

  // Input. Events a control does not use go to its parent.
  virtual void DoEvent(TEventUI& event);
  // Pointer shape over `pt` inside this control.
  virtual Cursor CursorAt(Point pt) const;
  // Performs the control's action as a click would; false when it cannot.
  virtual bool Activate();
  // Deepest visible control at `pt` in this subtree, nothing when outside.
  virtual CControlUI* FindControlAt(Point pt);
  // Visits this control and its descendants in order until `visit` is true.
  virtual CControlUI* FindControl(const std::function<bool(CControlUI*)>& visit);
  bool IsAncestorOf(const CControlUI* other) const;

 protected:
  void Notify(std::string_view type, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);

  CControlManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  std::string tooltip_;
  std::string accessible_name_;
  std::uint64_t serial_;
  bool page_tab_list_ = false;
  std::string user_data_;
  std::uintptr_t tag_ = 0;
  Rect pos_;
  Size fixed_;
  Size min_;
  Size max_{99999, 99999};
  Rect padding_;
  Rect float_pos_;
  bool float_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  std::uint32_t bk_color_ = 0;
  std::uint32_t border_color_ = 0;
  std::uint32_t focus_border_color_ = 0;
  int border_size_ = 0;
  Size border_round_;
  std::string bk_image_;
};

}  // namespace tellaro::kit
