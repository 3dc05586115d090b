#pragma once

#include <string>

#include "ui/kit/button.h"

namespace tellaro::kit {

// A button with a selected state: a check box, or with a group one of
// several siblings that exclude each other.
class COptionUI : public CButtonUI {
 public:
  std::string_view GetClass() const override;

  const std::string& GetGroup() const { return group_; }
  void SetGroup(std::string_view group) { group_ = std::string(group); }
  bool IsSelected() const { return selected_; }
  // Does nothing when unchanged. Selecting a grouped option unselects its
  // siblings of the same group and then sends "selectchanged"; unselecting a
  // grouped option sends nothing. A check box sends "selectchanged" on both.
  void Selected(bool selected);
  void SetSelectedImage(std::string_view image);
  void SetSelectedHotImage(std::string_view image);

  bool Activate() override;
  // Arrow keys move the selection and the focus through the option's group.
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  std::string group_;
  bool selected_ = false;
  std::string selected_image_;
  std::string selected_hot_image_;
  std::string fore_image_;
  std::uint32_t selected_text_color_ = 0;
  std::uint32_t selected_bk_color_ = 0;
};

}  // namespace tellaro::kit
