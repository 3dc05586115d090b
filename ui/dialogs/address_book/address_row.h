#pragma once

#include <string>
#include <string_view>

#include "store/address_book_store.h"
#include "ui/kit/list_element.h"

namespace tellaro::dialogs {

// Captions of a contact row's link buttons (markup).
struct AddressRowLinks {
  std::string redial;
  std::string edit;
  std::string del;
};

inline constexpr int kAddressRowHeight = 25;

// One row of the address book list: name, icon and number, latest call, the
// hidden id and the dial, edit and delete links.
kit::CListContainerElementUI* BuildAddressRow(const Contact& contact, const AddressRowLinks& texts);

// The number label's text starts with the internal-extension icon.
bool IsInternalNumberText(std::string_view label_text);

}  // namespace tellaro::dialogs
