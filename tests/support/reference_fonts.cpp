// Fontconfig picks fonts for the language it finds in the environment
// (FC_LANG, else the locale), once per process: under a Chinese locale Latin
// letters come out in a Chinese font. The reference images of the offscreen
// renders were drawn for English, so a test program that compares with them
// picks fonts for English before its first test, whatever the machine's locale.
#include <gtest/gtest.h>

#include <cstdlib>

namespace tellaro::testing {
namespace {

class FontsForEnglish : public ::testing::Environment {
 public:
  void SetUp() override { setenv("FC_LANG", "en", 1); }
};

[[maybe_unused]] ::testing::Environment* const kFontsForEnglish =
    ::testing::AddGlobalTestEnvironment(new FontsForEnglish);

}  // namespace
}  // namespace tellaro::testing
