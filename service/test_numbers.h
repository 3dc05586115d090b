// The numbers the test service answers, and what each one does.
#pragma once

#include <span>
#include <string_view>

namespace tellaro::service {

enum class TestNumber {
  kEcho,        // answers and sends back the caller's audio and telephone events
  kRing,        // rings (180) until the caller gives up
  kBusy,        // 486 Busy Here
  kEarlyMedia,  // 183 with an announcement, then answers and echoes
  kCallBack,    // declines, then calls the caller's registered phone
  kUnknown,     // any other number: 404 Not Found
};

struct TestNumberEntry {
  std::string_view number;
  TestNumber kind;
  std::string_view description;
};

std::span<const TestNumberEntry> TestNumbers();

TestNumber ClassifyNumber(std::string_view number);

// The number the service calls back from.
std::string_view CallBackNumber();

}  // namespace tellaro::service
