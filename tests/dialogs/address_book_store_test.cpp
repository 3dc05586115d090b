/*
 * Tests the address book queries against a fresh template database that has the lookup indexes.
 * QueryContacts is run with each sort and with no keyword, an empty keyword or a real one.
 * SaveContact is checked for both insert and update, and DeleteContact for removing a single row.
 * Rows are written through DialogDatabase as the phone writes them and read back only through the
 * store. Parameter tables pin down how a call's number joins to a contact and how keywords holding
 * LIKE wildcards, quotes or backslashes match.
 */
#include "store/address_book_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dialog_database.h"
#include "store/lookup_indexes.h"

namespace tellaro::dialogs {
namespace {

std::vector<std::string> Names(const std::vector<Contact>& contacts) {
  std::vector<std::string> names;
  for (const Contact& contact : contacts) names.push_back(contact.name);
  return names;
}

class AddressBookStoreTest : public ::testing::Test {
 protected:
  // EnsureLookupIndexes runs on the template database before any test adds rows.
  void SetUp() override { EnsureLookupIndexes(data_.db()); }

  // std::nullopt means no search at all, which differs from an empty keyword: an empty keyword
  // skips contacts lacking a name or phone.
  std::vector<Contact> All(AddressSort sort = AddressSort::kId) { return QueryContacts(data_.db(), sort, std::nullopt); }
  std::vector<Contact> Search(const std::string& keyword) {
    return QueryContacts(data_.db(), AddressSort::kId, keyword);
  }

  testing::DialogDatabase data_;
};

struct JoinCase {
  const char* history_number;
  bool counts_as_call;
};

// Names each instantiated case by its history number in gtest output.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.history_number; }

class AddressBookJoinTest : public AddressBookStoreTest, public ::testing::WithParamInterface<JoinCase> {};

// The contact's phone 5551234 has 7 characters. 05551234 and 15551234 add one character in front
// and *95551234 and ##5551234 add two, so all four match. *905551234 adds three and does not
// match. 555123 and 55512345 do not end in the phone.
TEST_P(AddressBookJoinTest, CallTimeComesFromNumbersEndingInThePhoneAfterAtMostTwoCharacters) {
  data_.AddContact("Ann", "5551234");
  data_.AddCall(GetParam().history_number, 1, 1, 10, "2026-03-04 05:06:07");
  const auto contacts = All();
  ASSERT_EQ(contacts.size(), 1u);
  // With no matching call, last_call is the empty string.
  EXPECT_EQ(contacts[0].last_call, GetParam().counts_as_call ? "2026-03-04 05:06:07" : "");
}

INSTANTIATE_TEST_SUITE_P(Numbers, AddressBookJoinTest,
                         ::testing::Values(JoinCase{"5551234", true}, JoinCase{"05551234", true},
                                           JoinCase{"*95551234", true}, JoinCase{"##5551234", true},
                                           JoinCase{"*905551234", false}, JoinCase{"555123", false},
                                           JoinCase{"55512345", false}, JoinCase{"15551234", true}));

TEST_F(AddressBookStoreTest, ContactShowsItsLatestCallAndNoneWithoutCalls) {
  data_.AddContact("Ann", "100");
  data_.AddContact("Bob", "200");
  data_.AddCall("100", 1, 1, 5, "2026-01-01 10:00:00");
  // The prefixed *9100 call is the newest, so it sets Ann's last_call. The 2025 call, added last,
  // is ignored because only time counts.
  data_.AddCall("*9100", 2, 2, 0, "2026-02-01 10:00:00");
  data_.AddCall("100", 1, 0, 0, "2025-12-31 23:59:59");
  const auto contacts = All(AddressSort::kName);
  // kName sorts descending, so Bob comes before Ann.
  ASSERT_EQ(Names(contacts), (std::vector<std::string>{"Bob", "Ann"}));
  EXPECT_EQ(contacts[0].last_call, "");
  EXPECT_EQ(contacts[1].last_call, "2026-02-01 10:00:00");
}

TEST_F(AddressBookStoreTest, ContactsWithTheSameNameShowAsOneRow) {
  data_.AddContact("Ann", "100");
  data_.AddContact("Ann", "200");
  data_.AddContact("Bob", "300");
  // The two Anns with different phones collapse into one row, so three contacts give 2.
  EXPECT_EQ(All().size(), 2u);
}

TEST_F(AddressBookStoreTest, EverySortIsDescending) {
  data_.AddContact("b", "3", 1);
  data_.AddContact("c", "1");
  data_.AddContact("a", "2");
  data_.AddCall("3", 1, 1, 1, "2026-01-03 00:00:00");
  data_.AddCall("1", 1, 1, 1, "2026-01-01 00:00:00");
  data_.AddCall("2", 1, 1, 1, "2026-01-02 00:00:00");
  // The ids are b=1, c=2, a=3, so kId gives a, c, b. kPhone orders the phones 3, 2, 1, which gives
  // b, a, c. kLastCall orders by call date, 01-03 for b, 01-02 for a and 01-01 for c.
  EXPECT_EQ(Names(All(AddressSort::kId)), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(Names(All(AddressSort::kName)), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(Names(All(AddressSort::kPhone)), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Names(All(AddressSort::kLastCall)), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(AddressBookStoreTest, RowsCarryIdTypeAndExactTexts) {
  // Quotes, CJK text and LIKE wildcards must come back byte for byte.
  const std::string name = "O'Brien \"Bob\" 王小明 100%_";
  const std::string phone = "+86 (10) '5'";
  const auto id = data_.AddContact(name, phone, 1);
  const auto contacts = All();
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].id, id);
  EXPECT_EQ(contacts[0].name, name);
  EXPECT_EQ(contacts[0].phone, phone);
  // The type 1 written by AddContact reads back as kContactInternal.
  EXPECT_EQ(contacts[0].type, kContactInternal);
}

struct SearchCase {
  const char* keyword;
  std::vector<std::string> names;  // by id, newest first
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << '"' << c.keyword << '"'; }

class AddressBookSearchTest : public AddressBookStoreTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the indexes exist before the six rows go in.
    AddressBookStoreTest::SetUp();
    data_.AddContact("plain", "123");
    data_.AddContact("100% sure", "456");
    data_.AddContact("under_score", "789");
    data_.AddContact("it's", "000");
    data_.AddContact("张伟", "555");
    // The phone "*9" lets the "*" keyword match by phone alone.
    data_.AddContact("back\\slash", "*9");
  }
};

TEST_P(AddressBookSearchTest, KeywordMatchesNameOrPhoneLiterally) {
  EXPECT_EQ(Names(Search(GetParam().keyword)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, AddressBookSearchTest,
    ::testing::Values(SearchCase{"%", {"100% sure"}}, SearchCase{"_", {"under_score"}},
                      SearchCase{"'", {"it's"}}, SearchCase{"张", {"张伟"}}, SearchCase{"\\", {"back\\slash"}},
                      SearchCase{"45", {"100% sure"}}, SearchCase{"PLAIN", {"plain"}},
                      SearchCase{"*", {"back\\slash"}}, SearchCase{"nobody", {}},
                      SearchCase{"", {"back\\slash", "张伟", "it's", "under_score", "100% sure", "plain"}}));

TEST_F(AddressBookStoreTest, EmptyKeywordSkipsContactsWithoutNameOrPhoneButNoKeywordListsThem) {
  // The null name and phone are written by hand because AddContact always binds strings.
  data_.db().Exec("insert into addr(name, phone, type) values(null, null, 2)");
  data_.AddContact("x", "1");
  // The empty keyword finds only "x", while no keyword at all also lists the null row.
  EXPECT_EQ(Search("").size(), 1u);
  EXPECT_EQ(All().size(), 2u);
}

TEST_F(AddressBookStoreTest, SaveInsertsNewContactsAndUpdatesStoredOnes) {
  // The name looks like SQL and the phone holds a quote, and both must be stored as plain values.
  // With id 0 the save inserts a new row.
  ASSERT_TRUE(SaveContact(data_.db(), {0, "Ann'); drop table addr; --", "1'2", kContactOutside, ""}));
  auto contacts = All();
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].name, "Ann'); drop table addr; --");
  EXPECT_EQ(contacts[0].phone, "1'2");

  Contact edited = contacts[0];
  edited.name = "李娜";
  edited.phone = "%_";
  edited.type = kContactInternal;
  // Saving with the stored id updates that row in place, so there is still one row with the same
  // id.
  ASSERT_TRUE(SaveContact(data_.db(), edited));
  contacts = All();
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].id, edited.id);
  EXPECT_EQ(contacts[0].name, "李娜");
  EXPECT_EQ(contacts[0].phone, "%_");
  EXPECT_EQ(contacts[0].type, kContactInternal);
}

TEST_F(AddressBookStoreTest, DeleteRemovesOnlyThatContact) {
  const auto keep = data_.AddContact("keep", "1");
  const auto drop = data_.AddContact("drop", "2");
  ASSERT_TRUE(DeleteContact(data_.db(), drop));
  const auto contacts = All();
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].id, keep);
}

}  // namespace
}  // namespace tellaro::dialogs
