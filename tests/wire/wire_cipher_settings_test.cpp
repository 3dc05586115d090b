/*
 * Tests WireCipherSettings, which holds SIP and RTP modes, a user name, a key and a Call-ID and
 * hands them out together as one WireSnapshot. The cases cover the zero start state and the
 * results SetAccount returns at its length limits. They also cover how SetCallId cuts text to
 * whole characters, and show that a Snapshot taken while another thread calls SetAccount never
 * pairs one account's user with another's key.
 */
#include "wire/wire_cipher_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tellaro::wire {
namespace {

// Builds `times` copies of `piece`, so a text can have an exact character count made of multi-byte
// characters.
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(WireCipherSettings, AllZeroAtStart) {
  const WireSnapshot snapshot = WireCipherSettings{}.Snapshot();
  EXPECT_EQ(snapshot.sip_mode, 0);
  EXPECT_EQ(snapshot.rtp_mode, 0);
  EXPECT_FALSE(snapshot.WrapsSip());
  EXPECT_FALSE(snapshot.ScramblesRtp());
  EXPECT_TRUE(snapshot.user.Empty());
  EXPECT_TRUE(snapshot.key.Empty());
  EXPECT_EQ(snapshot.ScrambleByte(), 0);
}

TEST(WireCipherSettings, SetAccountStoresEverythingTogether) {
  WireCipherSettings settings;
  // Mode 2 for both SIP and RTP is enough for WrapsSip and ScramblesRtp to report true.
  ASSERT_EQ(settings.SetAccount(2, 2, "1001", "s3cret"), WireAccountResult::kStored);
  const WireSnapshot snapshot = settings.Snapshot();
  EXPECT_TRUE(snapshot.WrapsSip());
  EXPECT_TRUE(snapshot.ScramblesRtp());
  EXPECT_EQ(snapshot.user.View(), "1001");
  EXPECT_EQ(snapshot.key.View(), "s3cret");
}

struct CredentialCase {
  std::string_view name;
  std::string user;
  std::string key;
  WireAccountResult expected;
};

class Credentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(Credentials, WholeOrRefused) {
  const CredentialCase& c = GetParam();
  WireCipherSettings settings;
  // An earlier account and a Call-ID are stored first, so each case shows that a refused
  // SetAccount empties the old name and key but keeps the modes and the Call-ID.
  ASSERT_EQ(settings.SetAccount(2, 2, "previous", "previous-key"), WireAccountResult::kStored);
  settings.SetCallId("keep-me");

  EXPECT_EQ(settings.SetAccount(2, 2, c.user, c.key), c.expected);
  const WireSnapshot snapshot = settings.Snapshot();
  EXPECT_TRUE(snapshot.WrapsSip());
  EXPECT_TRUE(snapshot.ScramblesRtp());
  EXPECT_EQ(snapshot.call_id_text.View(), "keep-me");
  if (c.expected == WireAccountResult::kStored) {
    EXPECT_EQ(snapshot.user.View(), c.user);
    EXPECT_EQ(snapshot.key.View(), c.key);
  } else {
    // Neither a cut name nor the previous account's name or key may be used.
    EXPECT_TRUE(snapshot.user.Empty());
    EXPECT_TRUE(snapshot.key.Empty());
  }
}

// The limit is 31 characters whatever their width: 31 characters are stored and 32 are refused. A
// byte cap applies to the user name as well. The 31 four-byte characters of emoji_31 make 124
// bytes and are stored, while 125 bytes that hold no characters are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Credentials,
    ::testing::Values(
        CredentialCase{"ascii_31", std::string(31, 'u'), std::string(31, 'k'), WireAccountResult::kStored},
        CredentialCase{"user_32", std::string(32, 'u'), "k", WireAccountResult::kUserTooLong},
        CredentialCase{"key_32", "1001", std::string(32, 'k'), WireAccountResult::kKeyTooLong},
        CredentialCase{"empty_both", "", "", WireAccountResult::kStored},
        // 31 two-byte and four-byte characters: 62 and 124 bytes.
        CredentialCase{"cyrillic_31", Repeat("\xd0\x96", 31), Repeat("\xd0\x96", 31), WireAccountResult::kStored},
        CredentialCase{"emoji_31", Repeat("\xf0\x9f\x98\x80", 31), "k", WireAccountResult::kStored},
        CredentialCase{"emoji_32", Repeat("\xf0\x9f\x98\x80", 32), "k", WireAccountResult::kUserTooLong},
        CredentialCase{"cyrillic_key_32", "1001", Repeat("\xd0\x96", 32), WireAccountResult::kKeyTooLong},
        // Stray continuation bytes count as no characters but still take room.
        CredentialCase{"continuation_bytes_125", std::string(125, '\x80'), "k", WireAccountResult::kUserTooLong}),
    [](const ::testing::TestParamInfo<CredentialCase>& case_info) { return std::string(case_info.param.name); });

// The first text has 45 characters and keeps its first 31. The accented run is 80 bytes and keeps
// 31 two-byte characters, 62 bytes. A short Call-ID then replaces the longer one outright, and
// ScrambleByte is its first byte, 'b'.
TEST(WireCipherSettings, CallIdKeepsAtMost31WholeCharacters) {
  WireCipherSettings settings;
  settings.SetCallId("0123456789012345678901234567890123456789@host");
  EXPECT_EQ(settings.Snapshot().call_id_text.View(), "0123456789012345678901234567890");

  const std::string accented = Repeat("\xc3\xa9", 40);
  settings.SetCallId(accented);
  EXPECT_EQ(settings.Snapshot().call_id_text.View(), Repeat("\xc3\xa9", 31));

  settings.SetCallId("b1");
  EXPECT_EQ(settings.Snapshot().call_id_text.View(), "b1");
  EXPECT_EQ(settings.Snapshot().ScrambleByte(), 'b');
}

// Two readers take snapshots in a loop while this thread switches between two accounts whose names
// differ in length. Each key is its name plus "-key", so a snapshot that mixes the two accounts or
// holds a partial copy counts as a mismatch.
TEST(WireCipherSettings, ReadersNeverSeeHalfAnAccount) {
  WireCipherSettings settings;
  settings.SetAccount(2, 2, "alice", "alice-key");
  std::atomic<bool> stop{false};
  std::atomic<long> mismatches{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const WireSnapshot snapshot = settings.Snapshot();
        const std::string expected_key = std::string(snapshot.user.View()) + "-key";
        if (snapshot.key.View() != expected_key) {
          mismatches.fetch_add(1);
        }
      }
    });
  }
  // 20000 alternating writes give the readers many chances to land in the middle of an update.
  for (int i = 0; i < 20000; ++i) {
    if (i % 2 == 0) {
      settings.SetAccount(2, 2, "bob-with-a-longer-name", "bob-with-a-longer-name-key");
    } else {
      settings.SetAccount(2, 2, "alice", "alice-key");
    }
  }
  stop.store(true);
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

// ProcessWireSettings hands back the same object on every call, so the whole process shares one
// settings record.
TEST(WireCipherSettings, ProcessRecordIsOneInstance) { EXPECT_EQ(&ProcessWireSettings(), &ProcessWireSettings()); }

}  // namespace
}  // namespace tellaro::wire
