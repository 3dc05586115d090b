#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/config_db.h"
#include "app/resource_file.h"
#include "support/temp_folder.h"

namespace tellaro::testing {

// A fresh configuration database made from the built-in template, with
// helpers that write contacts and calls as the phone would.
class DialogDatabase {
 public:
  DialogDatabase() {
    const std::string path = folder_.File("config.dat");
    EXPECT_TRUE(WriteResourceFile(path, ResourceId::kDatabaseTemplate, false));
    EXPECT_TRUE(db_.Open(path));
  }

  ConfigDatabase& db() { return db_; }

  std::int64_t AddContact(const std::string& name, const std::string& phone, int type = 2) {
    return db_.Insert("insert into addr(name, phone, type) values(?, ?, ?)", {name, phone, std::int64_t{type}});
  }

  std::int64_t AddCall(const std::string& number, int type, int answered, std::int64_t length = 0,
                       const std::string& time = "2026-01-02 03:04:05") {
    return db_.Insert("insert into history(answered, length, number, time, type) values(?, ?, ?, ?, ?)",
                      {std::int64_t{answered}, std::to_string(length), number, time, std::int64_t{type}});
  }

  // Makes every later write fail (or work again), as a database on a
  // read-only disk would.
  void RefuseWrites(bool refuse) { EXPECT_TRUE(db_.Exec(refuse ? "pragma query_only=1" : "pragma query_only=0")); }

  std::int64_t Count(const std::string& table) {
    std::int64_t count = -1;
    db_.Query("select count(*) as n from " + table, {}, [&](const SqlRow& row) { count = row.Number("n"); });
    return count;
  }

 private:
  TempFolder folder_;
  ConfigDatabase db_;
};

}  // namespace tellaro::testing
