#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/config_db.h"

namespace tellaro {

// Values of addr.type.
inline constexpr int kContactInternal = 1;
inline constexpr int kContactOutside = 2;

// The column the contact list is ordered by; every order is descending.
enum class AddressSort : int { kId = 0, kName = 1, kPhone = 2, kLastCall = 3 };

struct Contact {
  std::int64_t id = 0;  // 0 for a contact not stored yet
  std::string name;
  std::string phone;
  int type = kContactOutside;
  std::string last_call;  // time of the latest call to the phone; empty when none
};

// Contacts, one per name, each with the time of the latest history row whose
// number is the phone itself or the phone behind one or two leading
// characters (a "*9" prefix, say). Without a keyword every contact is listed;
// with one, those whose phone or name contains it literally (an empty keyword
// lists every contact that has both a phone and a name).
std::vector<Contact> QueryContacts(ConfigDatabase& db, AddressSort sort, const std::optional<std::string>& keyword);

// Inserts the contact when its id is below 1, else updates the row with its id.
bool SaveContact(ConfigDatabase& db, const Contact& contact);

bool DeleteContact(ConfigDatabase& db, std::int64_t id);

// The name of the first contact with `number` that has one; "" for none.
std::string ContactNameOf(ConfigDatabase& db, std::string_view number);

}  // namespace tellaro
