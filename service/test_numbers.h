// The numbers the test service answers, and what each one does.
#pragma once

#include <span>
#include <string_view>

namespace tellaro::service {

enum class TestNumber {
  echo,         // answers and sends back the caller's audio and telephone events
  ring,         // rings (180) until the caller gives up
  busy,         // 486 Busy Here
  early_media,  // 183 with an announcement, then answers and echoes
  call_back,    // declines, then calls the caller's registered phone
  unknown,      // any other number: 404 Not Found
};

struct TestNumberEntry {
  std::string_view number;
  TestNumber kind;
  std::string_view description;
};

std::span<const TestNumberEntry> test_numbers();

TestNumber classify_number(std::string_view number);

// The number the service calls back from.
std::string_view call_back_number();

}  // namespace tellaro::service
