/*
 * Maps a layout element name to a newly allocated control, compared exactly and case-sensitively.
 * The caller owns the result. "CheckBox" builds the same class as "Option", and the two list text
 * element names share one class. Unknown names give nullptr, so callers must check for it.
 */
#include "ui/kit/control_factory.h"

#include "ui/kit/button.h"
#include "ui/kit/combo.h"
#include "ui/kit/container.h"
#include "ui/kit/edit.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"
#include "ui/kit/list.h"
#include "ui/kit/list_element.h"
#include "ui/kit/option.h"
#include "ui/kit/progress.h"
#include "ui/kit/slider.h"
#include "ui/kit/tab_layout.h"
#include "ui/kit/vertical_layout.h"

namespace tellaro::kit {

CControlUI* CreateControl(std::string_view e) {
  if (e == "Control") return new CControlUI;
  if (e == "Container") return new CContainerUI;
  if (e == "VerticalLayout") return new CVerticalLayoutUI;
  if (e == "HorizontalLayout") return new CHorizontalLayoutUI;
  if (e == "TabLayout") return new CTabLayoutUI;
  if (e == "Label") return new CLabelUI;
  if (e == "Text") return new CTextUI;
  if (e == "Button") return new CButtonUI;
  if (e == "Option" || e == "CheckBox") return new COptionUI;
  if (e == "Edit") return new CEditUI;
  if (e == "Combo") return new CComboUI;
  if (e == "List") return new CListUI;
  if (e == "ListHeader") return new CListHeaderUI;
  if (e == "ListHeaderItem") return new CListHeaderItemUI;
  if (e == "ListLabelElement" || e == "ListTextElement") return new CListLabelElementUI;
  if (e == "ListContainerElement") return new CListContainerElementUI;
  if (e == "Slider") return new CSliderUI;
  if (e == "Progress") return new CProgressUI;
  return nullptr;
}

}  // namespace tellaro::kit
