/*
 * Checks Rc4Apply, which enciphers a byte vector in place and reports whether it did. It is
 * checked against published text vectors, keystream excerpts at fixed offsets, and ReferenceRc4
 * from reference_rc4.h. The tests also pin down that an empty key returns false and leaves the
 * data alone, and that only the first 256 key bytes affect the output.
 */
#include "wire/rc4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference_rc4.h"

namespace tellaro::wire {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Reads two hex digits per byte; a trailing odd digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

struct TextVector {
  std::string_view key;
  std::string_view plaintext;
  std::string_view ciphertext_hex;
};

class Rc4TextVectors : public ::testing::TestWithParam<TextVector> {};

TEST_P(Rc4TextVectors, EnciphersAndDeciphers) {
  const TextVector& vector = GetParam();
  std::vector<std::uint8_t> data = Bytes(vector.plaintext);
  ASSERT_TRUE(Rc4Apply(Bytes(vector.key), data));
  EXPECT_EQ(data, FromHex(vector.ciphertext_hex));
  // RC4 XORs the data with a keystream that depends only on the key. Applying it a second time
  // with the same key therefore restores the plaintext.
  ASSERT_TRUE(Rc4Apply(Bytes(vector.key), data));
  EXPECT_EQ(data, Bytes(vector.plaintext));
}

INSTANTIATE_TEST_SUITE_P(Classic, Rc4TextVectors,
                         ::testing::Values(TextVector{"Key", "Plaintext", "bbf316e8d940af0ad3"},
                                           TextVector{"Wiki", "pedia", "1021bf0420"},
                                           TextVector{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}));

// Keystream excerpts of RFC 6229 (keystream = RC4 applied to zero bytes).
struct KeystreamVector {
  std::string_view key_hex;
  std::size_t offset;
  std::string_view keystream_hex;
};

class Rc4Rfc6229 : public ::testing::TestWithParam<KeystreamVector> {};

TEST_P(Rc4Rfc6229, KeystreamMatches) {
  const KeystreamVector& vector = GetParam();
  // Enciphering offset + 16 zero bytes leaves the keystream itself, and its last 16 bytes are the
  // excerpt at that offset.
  std::vector<std::uint8_t> zeros(vector.offset + 16, 0);
  ASSERT_TRUE(Rc4Apply(FromHex(vector.key_hex), zeros));
  const std::vector<std::uint8_t> excerpt(zeros.begin() + static_cast<std::ptrdiff_t>(vector.offset), zeros.end());
  EXPECT_EQ(excerpt, FromHex(vector.keystream_hex));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc6229, Rc4Rfc6229,
    ::testing::Values(KeystreamVector{"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
                      KeystreamVector{"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
                      KeystreamVector{"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
                      KeystreamVector{"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
                      KeystreamVector{"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
                      KeystreamVector{"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
                      KeystreamVector{"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
                      KeystreamVector{"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
                      KeystreamVector{"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
                                      "eaa6bd25880bf93d3f5d1e4ca2611d91"},
                      KeystreamVector{"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
                                      "f3e4c0a2e02d1d01f7f0a74618af2b48"}));

TEST(Rc4, EmptyKeyLeavesDataUntouched) {
  std::vector<std::uint8_t> data = Bytes("unchanged");
  EXPECT_FALSE(Rc4Apply({}, data));
  EXPECT_EQ(data, Bytes("unchanged"));
}

TEST(Rc4, KeyLongerThan256BytesUsesItsFirst256) {
  std::vector<std::uint8_t> long_key(300);
  for (std::size_t i = 0; i < long_key.size(); ++i) {
    // Key byte i is i * 7 + 3 mod 256, so key[0] is 3 and key[255] is 1788 mod 256 = 252.
    long_key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  const std::vector<std::uint8_t> first_256(long_key.begin(), long_key.begin() + 256);
  const std::vector<std::uint8_t> first_255(long_key.begin(), long_key.begin() + 255);

  std::vector<std::uint8_t> with_long(64, 0);
  std::vector<std::uint8_t> with_256(64, 0);
  std::vector<std::uint8_t> with_255(64, 0);
  ASSERT_TRUE(Rc4Apply(long_key, with_long));
  ASSERT_TRUE(Rc4Apply(first_256, with_256));
  ASSERT_TRUE(Rc4Apply(first_255, with_255));
  EXPECT_EQ(with_long, with_256);
  // In ReferenceRc4 the key schedule reads key[i % size] for i below 256. A 256-byte key uses
  // key[255] = 252 at step 255, while a 255-byte key wraps to key[0] = 3 there, so those outputs
  // differ. Bytes past the 256th do not change the output.
  EXPECT_NE(with_256, with_255);
  EXPECT_EQ(with_256, reference::ReferenceRc4(first_256, std::vector<std::uint8_t>(64, 0)));
}

TEST(Rc4, AgreesWithReferenceOverManyLengths) {
  const std::vector<std::uint8_t> key = Bytes("p@ssw0rd");
  // The sizes straddle 255, 256 and 257, where the 8-bit output index wraps.
  for (std::size_t size : {1U, 2U, 15U, 255U, 256U, 257U, 1500U}) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) {
      data[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> expected = reference::ReferenceRc4(key, data);
    ASSERT_TRUE(Rc4Apply(key, data));
    EXPECT_EQ(data, expected) << "size " << size;
  }
}

}  // namespace
}  // namespace tellaro::wire
