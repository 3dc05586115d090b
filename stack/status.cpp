/*
 * Builds Status values from an errno value or an invalid-argument message, sorting errno into the
 * classes the engine tests for.
 */
#include "stack/status.h"

#include <cerrno>
#include <cstring>

namespace tellaro::stack {

Status::Status(StatusClass cls, int code, std::string text)
    : cls_(cls), code_(code), text_(std::move(text)) {}

Status Status::FromErrno(int err, std::string_view what) {
  // Zero is no failure: the default Status, kOk with code 0 and text "Success".
  if (err == 0) return Status();
  // Any errno other than the three below stays kSystem; the code keeps err itself, so
  // FromErrno(EADDRINUSE, "bind") gives kAddressInUse, code EADDRINUSE, text "bind: " plus
  // strerror's text.
  StatusClass cls = StatusClass::kSystem;
  switch (err) {
    case EADDRINUSE: cls = StatusClass::kAddressInUse; break;
    case EINVAL: cls = StatusClass::kInvalid; break;
    case ETIMEDOUT: cls = StatusClass::kTimeout; break;
    default: break;
  }
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return Status(cls, err, std::move(text));
}

Status Status::Invalid(std::string text) {
  return Status(StatusClass::kInvalid, EINVAL, std::move(text));
}

}  // namespace tellaro::stack
