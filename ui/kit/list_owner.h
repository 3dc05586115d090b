#pragma once

#include <cstdint>
#include <string_view>

#include "ui/kit/geometry.h"
#include "ui/kit/text_painter.h"

namespace tellaro::kit {

class CControlUI;

// How the rows of a list or combo box look; set by the owner's item* attributes.
struct ListInfo {
  int font = -1;
  unsigned text_style = kTextLeft | kTextVCenter | kTextSingleLine;
  Rect text_padding;
  std::uint32_t text_color = 0;
  std::uint32_t bk_color = 0;
  std::uint32_t selected_text_color = 0;
  std::uint32_t selected_bk_color = 0;
  std::uint32_t hot_text_color = 0;
  std::uint32_t hot_bk_color = 0;
  std::uint32_t disabled_text_color = 0;
  bool show_html = false;
  // Applies one item* attribute; false when the name is not one.
  bool SetAttribute(std::string_view name, std::string_view value);
};

// What a row needs from the list or combo box that holds it.
class IListOwnerUI {
 public:
  virtual const ListInfo& GetListInfo() const = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index) = 0;
  virtual int GetItemIndex(const CControlUI* control) const = 0;

 protected:
  virtual ~IListOwnerUI() = default;
};

// A row of a list or combo box.
class IListItemUI {
 public:
  virtual void SetOwner(IListOwnerUI* owner) = 0;
  virtual IListOwnerUI* GetOwner() const = 0;
  virtual bool IsSelected() const = 0;
  virtual void SetSelected(bool selected) = 0;

 protected:
  virtual ~IListItemUI() = default;
};

}  // namespace tellaro::kit
