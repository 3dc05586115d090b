/*
 * Checks DialNumberFromLink against a table of links. tel, sips, sip and callto links, as well as
 * bare numbers, give their dial characters, with separators and parameters dropped and escapes
 * decoded. Anything else, including a number longer than 30 characters, gives no number.
 */
#include "app/phone_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tellaro {
namespace {

struct LinkCase {
  const char* link;
  std::optional<std::string> number;
};

// Names each case by its link in the test output.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.link; }

class PhoneLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PhoneLink, NamesTheNumberToPutIntoTheDialDisplay) {
  EXPECT_EQ(DialNumberFromLink(GetParam().link), GetParam().number) << GetParam().link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, PhoneLink,
    ::testing::Values(
        LinkCase{"tel:600", "600"}, LinkCase{"TEL:+86-10-6552-9988", "+861065529988"},
        LinkCase{"tel:+1-201-555-0123;ext=42", "+12015550123"}, LinkCase{"tel:(010)%2012.34", "0101234"},
        LinkCase{"sip:8613800138000@sip.example.net", "8613800138000"},
        LinkCase{"sips:600;user=phone@example.net:5061", "600"},
        LinkCase{"sip:601:secret@example.net", "601"}, LinkCase{"sip:%2A86%23@example.net", "*86#"},
        LinkCase{"callto:600", "600"}, LinkCase{"callto://+44 20 7946 0000", "+442079460000"},
        LinkCase{"13800138000", "13800138000"}, LinkCase{"*100#", "*100#"},
        // What is not a number of dial characters stays out of the display.
        LinkCase{"sip:alice@example.net", std::nullopt}, LinkCase{"sip:example.net", std::nullopt},
        LinkCase{"tel:", std::nullopt}, LinkCase{"tel:+", std::nullopt}, LinkCase{"tel:12+3", std::nullopt},
        LinkCase{"tel:60%0A0", std::nullopt}, LinkCase{"tel:60%3", std::nullopt},
        LinkCase{"tel:60%zz", std::nullopt}, LinkCase{"mailto:600", std::nullopt},
        LinkCase{"http://600", std::nullopt}, LinkCase{"600'; drop table history", std::nullopt},
        LinkCase{"1234567890123456789012345678901", std::nullopt},
        LinkCase{"123456789012345678901234567890", "123456789012345678901234567890"}));

}  // namespace
}  // namespace tellaro
