#include "store/lookup_indexes.h"

namespace tellaro {

void EnsureLookupIndexes(ConfigDatabase& db) {
  // The expressions must stay identical to those in the joins, or SQLite
  // will not use the indexes.
  db.Exec("create index if not exists addr_phone on addr(phone)");
  db.Exec("create index if not exists history_number on history(number)");
  db.Exec("create index if not exists history_number_2 on history(substr(number,2,30))");
  db.Exec("create index if not exists history_number_3 on history(substr(number,3,30))");
}

}  // namespace tellaro
