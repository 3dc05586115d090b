// The database the list benchmarks open: contacts and calls enough to fill
// the address book and the call history.
#pragma once

#include <string>

#include "store/config_db.h"
#include "store/lookup_indexes.h"

namespace tellaro::bench {

// `contacts` contacts and `calls` calls, half dialled and half received, a
// third of them with a "*9" prefix; the numbers cycle through twice as many
// numbers as there are contacts, so about half of the calls match a contact.
inline void FillDesk(ConfigDatabase& db, int contacts, int calls) {
  db.Transaction([&] {
    for (int i = 0; i < contacts; ++i) {
      db.Exec("insert into addr(name, phone, type) values(?, ?, 2)",
              {"联系人 " + std::to_string(i), std::to_string(13800000000LL + i)});
    }
    for (int i = 0; i < calls; ++i) {
      const std::string number = (i % 3 == 0 ? "*9" : "") + std::to_string(13800000000LL + i % (contacts * 2 + 1));
      db.Exec("insert into history(answered, length, number, time, type) values(?, ?, ?, ?, ?)",
              {std::int64_t{i % 4}, std::to_string(i % 4000), number, "2026-01-02 03:04:05", std::int64_t{1 + i % 2}});
    }
    return true;
  });
  EnsureLookupIndexes(db);
}

}  // namespace tellaro::bench
