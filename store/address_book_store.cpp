/*
 * Reads and writes the addr contacts table. QueryContacts joins call history for each contact's
 * latest call, with an optional LIKE filter, grouping by name and a chosen order. A history number
 * matches when it equals the phone or does so after dropping one or two leading characters: "0123"
 * and "00123" both match "123".
 */
#include "store/address_book_store.h"

#include <string_view>

#include "store/like_pattern.h"

namespace tellaro {
namespace {

// "+phone" keeps the comparison free of column affinity so that SQLite can
// use the expression indexes on history.number (see lookup_indexes.cpp).
constexpr std::string_view kSelect =
    "select addr.id as id,name,phone,addr.type as type,max(time) as time from addr left join history "
    "on number=+phone or substr(number,2,30)=+phone or substr(number,3,30)=+phone ";
// The single value ?1 serves both columns, with backslash as the LIKE escape.
constexpr std::string_view kKeywordFilter = "where phone like ?1 escape '\\' or name like ?1 escape '\\' ";
// Contacts sharing a name fold into one row, whose other columns SQLite takes from the row holding
// max(time).
constexpr std::string_view kGroup = "group by name ";

std::string_view OrderClause(AddressSort sort) {
  switch (sort) {
    case AddressSort::kName: return "order by name desc";
    case AddressSort::kPhone: return "order by phone desc";
    case AddressSort::kLastCall: return "order by time desc";
    case AddressSort::kId: break;
  }
  // kId and any value outside the enumeration sort by id; every order is descending.
  return "order by id desc";
}

}  // namespace

std::vector<Contact> QueryContacts(ConfigDatabase& db, AddressSort sort, const std::optional<std::string>& keyword) {
  std::string sql(kSelect);
  if (keyword) sql += kKeywordFilter;
  sql += kGroup;
  sql += OrderClause(sort);

  std::vector<Contact> contacts;
  const auto on_row = [&contacts](const SqlRow& row) {
    Contact contact;
    contact.id = row.Number("id");
    contact.name = row.TextOr("name");
    contact.phone = row.TextOr("phone");
    contact.type = static_cast<int>(row.Number("type"));
    contact.last_call = row.TextOr("time");
    contacts.push_back(std::move(contact));
  };
  if (keyword) {
    db.Query(sql, {ContainsPattern(*keyword)}, on_row);
  } else {
    db.Query(sql, {}, on_row);
  }
  return contacts;
}

bool SaveContact(ConfigDatabase& db, const Contact& contact) {
  // An id below 1 means a new contact; any other id updates that row.
  if (contact.id < 1) {
    return db.Exec("insert into addr(name, phone, type)values(?, ?, ?)",
                   {contact.name, contact.phone, std::int64_t{contact.type}});
  }
  return db.Exec("update addr set name=?,phone=?,type=? where id=?",
                 {contact.name, contact.phone, std::int64_t{contact.type}, contact.id});
}

bool DeleteContact(ConfigDatabase& db, std::int64_t id) { return db.Exec("delete from addr where id=?", {id}); }

std::string ContactNameOf(ConfigDatabase& db, std::string_view number) {
  std::string name;
  // Exact phone match with blank names skipped, lowest id first; the result is empty when nothing
  // matches.
  db.Query("select name from addr where phone = ? and name <> '' order by id limit 1", {std::string(number)},
           [&name](const SqlRow& row) { name = row.TextOr("name"); });
  return name;
}

}  // namespace tellaro
