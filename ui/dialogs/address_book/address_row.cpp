#include "ui/dialogs/address_book/address_row.h"

#include "ui/kit/button.h"
#include "ui/kit/horizontal_layout.h"
#include "ui/kit/label.h"

namespace tellaro::dialogs {

using namespace tellaro::kit;

namespace {

constexpr std::string_view kInternalIcon = "{i num_in.png}";
constexpr std::string_view kOutsideIcon = "{i num_out.png}";

// Long texts end in an ellipsis inside their column instead of running on.
CLabelUI* Label(std::string_view name, const std::string& text, int max_width, bool markup) {
  auto* label = new CLabelUI;
  label->SetName(name);
  label->SetText(text);
  label->SetMaxWidth(max_width);
  label->SetShowHtml(markup);
  label->SetAttribute("endellipsis", "true");
  return label;
}

CButtonUI* Link(std::string_view name, const std::string& text) {
  auto* button = new CButtonUI;
  button->SetName(name);
  button->SetText(text);
  button->SetMaxWidth(30);
  button->SetShowHtml(true);
  return button;
}

}  // namespace

CListContainerElementUI* BuildAddressRow(const Contact& contact, const AddressRowLinks& texts) {
  auto* row = new CListContainerElementUI;
  row->SetFixedHeight(kAddressRowHeight);
  auto* box = new CHorizontalLayoutUI;
  row->Add(box);

  // The name is shown as typed, never read as markup.
  CLabelUI* name = Label("la_name", contact.name, 120, false);
  name->SetAttribute("align", "center");
  box->Add(name);
  const std::string_view icon = contact.type == kContactInternal ? kInternalIcon : kOutsideIcon;
  // The number after the icon is shown as typed, as the name is.
  CLabelUI* number = Label("la_number", std::string(icon) + contact.phone, 120, true);
  number->SetMarkupEnd(icon.size());
  box->Add(number);
  box->Add(Label("", contact.last_call, 150, true));
  CLabelUI* id = Label("la_id", std::to_string(contact.id), 120, false);
  id->SetVisible(false);
  box->Add(id);

  auto* links = new CHorizontalLayoutUI;
  links->Add(Link("redial", texts.redial));
  links->Add(Link("addr_edit", texts.edit));
  links->Add(Link("addr_del", texts.del));
  box->Add(links);
  return row;
}

bool IsInternalNumberText(std::string_view label_text) { return label_text.starts_with(kInternalIcon); }

}  // namespace tellaro::dialogs
