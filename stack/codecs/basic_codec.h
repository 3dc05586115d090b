#pragma once

#include <memory>
#include <utility>

#include "stack/codec.h"

namespace tellaro::stack {

// A Codec that is just its description plus a way to make sessions.
template <typename Session>
class BasicCodec final : public Codec {
 public:
  explicit BasicCodec(CodecInfo info) : info_(std::move(info)) {}
  const CodecInfo& Info() const override { return info_; }
  std::unique_ptr<CodecSession> NewSession() const override { return std::make_unique<Session>(info_); }

 private:
  CodecInfo info_;
};

}  // namespace tellaro::stack
