#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "stack/bridge.h"
#include "stack/endpoint.h"

namespace tellaro::sip {

// The bridge slot of each call with media, by call id. The caller holds the
// stack's lock.
class CallSlots {
 public:
  // `endpoint` and `bridge` are the engine's, if any.
  CallSlots(const std::unique_ptr<stack::Endpoint>& endpoint, const std::unique_ptr<stack::Bridge>& bridge);

  // The call's slot, which its audio is given first if it has none; -1 when
  // it could not be.
  int Get(stack::CallId call);
  // The call's slot, -1 when it has none.
  int Find(stack::CallId call) const;
  void Release(stack::CallId call);
  // The bridge is going away, and its slots with it.
  void Forget() { slots_.clear(); }

 private:
  const std::unique_ptr<stack::Endpoint>& endpoint_;
  const std::unique_ptr<stack::Bridge>& bridge_;
  std::vector<std::pair<stack::CallId, int>> slots_;
};

}  // namespace tellaro::sip
