// The real main window on the headless backend with the headless desktop,
// its own data folder and the test service on the registrar port, with what
// the main window's own tests look at besides.
#pragma once

#include <sqlite3.h>

#include <string>

#include "store/config_db.h"
#include "support/phone_test.h"
#include "ui/kit/combo.h"

namespace tellaro::ui::testing {

using tellaro::testing::kPassword;
using tellaro::testing::kUser;

class MainWindowFixture : public tellaro::testing::PhoneAndService {
 protected:
  // Counts the settings command instead of opening the dialog.
  void Customize(MainWindowContext& context) override {
    context.open_settings = [this] { ++settings_opened_; };
  }

  // The stored settings row as the file holds it, read on a connection of
  // the test's own: every column's name and value.
  std::string StoredSystemRow() {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(ConfigDbPath(home_.path()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "select * from system", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
          for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* value = sqlite3_column_text(statement, i);
            text += std::string(sqlite3_column_name(statement, i)) + "=" +
                    (value ? reinterpret_cast<const char*>(value) : "NULL") + ";";
          }
          text += "\n";
        }
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
  }

  kit::HeadlessWindow& Native() { return *kit::HeadlessBackend::Native(*window_); }

  int settings_opened_ = 0;
};

}  // namespace tellaro::ui::testing
