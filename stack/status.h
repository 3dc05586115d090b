// Result of a stack operation: a class the engine can test for, an
// operating-system or SIP code where one exists, and a readable text.
#pragma once

#include <string>

namespace tellaro::stack {

enum class StatusClass {
  kOk,
  kAddressInUse,   // the local SIP or media port is taken
  kStun,           // STUN server or name resolution failed
  kInvalid,        // bad argument, unknown id, wrong state
  kBusy,           // no free call slot
  kTimeout,
  kSystem,         // any other operating-system failure
};

class Status {
 public:
  Status() = default;
  Status(StatusClass cls, int code, std::string text);

  static Status FromErrno(int err, std::string_view what);
  static Status Invalid(std::string text);

  bool ok() const { return cls_ == StatusClass::kOk; }
  bool IsAddressInUse() const { return cls_ == StatusClass::kAddressInUse; }
  bool IsStunFailure() const { return cls_ == StatusClass::kStun; }
  StatusClass status_class() const { return cls_; }
  int code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  StatusClass cls_ = StatusClass::kOk;
  int code_ = 0;
  std::string text_ = "Success";
};

}  // namespace tellaro::stack
