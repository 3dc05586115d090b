/*
 * Applies one item* attribute from a list or combo box to the shared row look in ListInfo.
 */
#include "ui/kit/list_owner.h"

#include "ui/kit/attribute_values.h"

namespace tellaro::kit {

bool ListInfo::SetAttribute(std::string_view name, std::string_view value) {
  // ParseInt falls back to -1, the value that leaves the row's own font in charge.
  if (name == "itemfont") font = ParseInt(value, -1);
  else if (name == "itemalign") {
    // Clears both horizontal alignment bits first, so "left" or any other value ends up
    // left-aligned.
    text_style &= ~static_cast<unsigned>(kTextCenter | kTextRight);
    if (value == "center") text_style |= kTextCenter;
    else if (value == "right") text_style |= kTextRight;
  } else if (name == "itemtextpadding") text_padding = ParseRect(value);
  else if (name == "itemtextcolor") text_color = ParseColor(value);
  else if (name == "itembkcolor") bk_color = ParseColor(value);
  else if (name == "itemselectedtextcolor") selected_text_color = ParseColor(value);
  else if (name == "itemselectedbkcolor") selected_bk_color = ParseColor(value);
  else if (name == "itemhottextcolor") hot_text_color = ParseColor(value);
  else if (name == "itemhotbkcolor") hot_bk_color = ParseColor(value);
  else if (name == "itemdisabledtextcolor") disabled_text_color = ParseColor(value);
  else if (name == "itemshowhtml") show_html = ParseBool(value);
  else if (name.starts_with("item")) return true;  // item images and lines: not drawn by this kit
  else return false;
  // Item attributes this kit does not draw still report true, so they are accepted rather than
  // passed on.
  return true;
}

}  // namespace tellaro::kit
