/*
 * Table-driven tests of two text conversions: LaunchableUri, which gives the URI to launch for a
 * target or nothing when the target is refused, and MnemonicLabel, which turns ampersand mnemonics
 * into GTK's underscore form. Each case struct pairs an input with the expected result, and
 * PrintTo makes gtest name a failing case by its input.
 */
#include "platform/launchable_uri.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/gtk/gtk_popup_menu.h"

namespace tellaro::platform {
namespace {

struct UriCase {
  const char* target;
  const char* uri;  // nullptr: refused
};

void PrintTo(const UriCase& c, std::ostream* out) { *out << c.target; }

class LaunchableUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(LaunchableUriTest, MapsOrRefuses) {
  const std::optional<std::string> uri = LaunchableUri(GetParam().target);
  // A null expected uri means the target must be refused.
  if (GetParam().uri) {
    ASSERT_TRUE(uri) << GetParam().target;
    EXPECT_EQ(*uri, GetParam().uri);
  } else {
    EXPECT_FALSE(uri) << GetParam().target;
  }
}

// Accepted: http and https in any letter case and file URIs, all unchanged, and absolute paths as
// file URIs with each non-ASCII byte, the space, '#' and '?' percent-encoded. Refused: empty,
// relative and parent paths, other schemes, and an http URL holding a space.
INSTANTIATE_TEST_SUITE_P(
    Targets, LaunchableUriTest,
    ::testing::Values(UriCase{"http://127.0.0.1/", "http://127.0.0.1/"},
                      UriCase{"https://example.org/reg.asp", "https://example.org/reg.asp"},
                      UriCase{"HTTPS://example.org/", "HTTPS://example.org/"},
                      UriCase{"file:///home/a/Recordings", "file:///home/a/Recordings"},
                      UriCase{"/home/a/录音 1", "file:///home/a/%E5%BD%95%E9%9F%B3%201"},
                      UriCase{"/home/a/#x?y", "file:///home/a/%23x%3Fy"},
                      UriCase{"", nullptr}, UriCase{"Recordings", nullptr}, UriCase{"../x", nullptr},
                      UriCase{"javascript:alert(1)", nullptr}, UriCase{"smb://host/share", nullptr},
                      UriCase{"x-scheme-handler://a", nullptr}, UriCase{"http://exa mple.org/", nullptr}));

struct LabelCase {
  const char* text;
  const char* label;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.text; }

class MnemonicLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MnemonicLabelTest, TurnsAmpersandsIntoUnderscores) {
  EXPECT_EQ(MnemonicLabel(GetParam().text), GetParam().label);
}

// '&' marks the mnemonic and becomes '_', a literal '_' is doubled, '&&' gives a literal '&', and
// a trailing '&' is kept.
INSTANTIATE_TEST_SUITE_P(Labels, MnemonicLabelTest,
                         ::testing::Values(LabelCase{"&Config", "_Config"}, LabelCase{"配置(&C)", "配置(_C)"},
                                           LabelCase{"a_b", "a__b"}, LabelCase{"Tom && Jerry", "Tom & Jerry"},
                                           LabelCase{"end&", "end&"}, LabelCase{"充值", "充值"}));

}  // namespace
}  // namespace tellaro::platform
