/*
 * Keeps the fixed table of test numbers with their kinds and descriptions, and maps a dialled
 * number to its kind by exact match, so "6000" or "60" gives kUnknown.
 */
#include "test_numbers.h"

#include <array>

namespace tellaro::service {
namespace {

constexpr std::array kNumbers{
    TestNumberEntry{"600", TestNumber::kEcho, "echo: your audio and DTMF come back"},
    TestNumberEntry{"601", TestNumber::kRing, "rings without answer until you hang up"},
    TestNumberEntry{"602", TestNumber::kBusy, "busy (486)"},
    TestNumberEntry{"603", TestNumber::kEarlyMedia, "early-media announcement (183), then answer and echo"},
    TestNumberEntry{"604", TestNumber::kCallBack, "declines, then calls your phone back"},
};

}  // namespace

std::span<const TestNumberEntry> TestNumbers() { return kNumbers; }

TestNumber ClassifyNumber(std::string_view number) {
  for (const TestNumberEntry& entry : kNumbers) {
    if (entry.number == number) {
      return entry.kind;
    }
  }
  return TestNumber::kUnknown;
}

// Index 4 is the "604" call-back entry, so the table order must stay as it is.
std::string_view CallBackNumber() { return kNumbers[4].number; }

}  // namespace tellaro::service
