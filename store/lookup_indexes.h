#pragma once

#include "store/config_db.h"

namespace tellaro {

// Creates, when missing, the indexes that let the address book and the call
// history match a number with a contact's phone (also after dropping the first
// one or two characters) without scanning a whole table for every row.
void EnsureLookupIndexes(ConfigDatabase& db);

}  // namespace tellaro
