#include "test_numbers.h"

#include <array>

namespace tellaro::service {
namespace {

constexpr std::array kNumbers{
    TestNumberEntry{"600", TestNumber::echo, "echo: your audio and DTMF come back"},
    TestNumberEntry{"601", TestNumber::ring, "rings without answer until you hang up"},
    TestNumberEntry{"602", TestNumber::busy, "busy (486)"},
    TestNumberEntry{"603", TestNumber::early_media, "early-media announcement (183), then answer and echo"},
    TestNumberEntry{"604", TestNumber::call_back, "declines, then calls your phone back"},
};

}  // namespace

std::span<const TestNumberEntry> test_numbers() { return kNumbers; }

TestNumber classify_number(std::string_view number) {
  for (const TestNumberEntry& entry : kNumbers) {
    if (entry.number == number) {
      return entry.kind;
    }
  }
  return TestNumber::unknown;
}

std::string_view call_back_number() { return kNumbers[4].number; }

}  // namespace tellaro::service
