#pragma once

#include <string>
#include <string_view>

namespace tellaro::platform {

// Flags and answers keep the numbers of the classic desktop message box so that
// callers read like the behaviour they implement.
enum MessageBoxFlags : unsigned {
  kMbOk = 0x00,
  kMbYesNo = 0x04,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

enum MessageBoxAnswer : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

// A modal message box. `owner` is the native window that owns it (nullptr for
// none). Runs synchronously and returns one of MessageBoxAnswer.
class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(void* owner, std::string_view text, std::string_view caption, unsigned flags) = 0;
};

// The process-wide service; the program installs the desktop one at start-up,
// tests install a scripted one.
void SetMessageBoxService(MessageBoxService* service);
int ShowMessageBox(void* owner, std::string_view text, std::string_view caption, unsigned flags);

// Labels of the Yes, No and OK buttons, in the language of the program's
// texts; "&" marks the access key. An empty label leaves the desktop's own.
struct MessageBoxButtonTexts {
  std::string yes;
  std::string no;
  std::string ok;
};
void SetMessageBoxButtonTexts(MessageBoxButtonTexts texts);
MessageBoxButtonTexts GetMessageBoxButtonTexts();

}  // namespace tellaro::platform
