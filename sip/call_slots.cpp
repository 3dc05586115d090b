/*
 * Maps call ids to bridge slots in a small vector. Get adds a call's audio port on first use and
 * returns the same slot afterwards, Find only looks the call up, and Release removes the port
 * together with the pair.
 */
#include "sip/call_slots.h"

namespace tellaro::sip {

CallSlots::CallSlots(const std::unique_ptr<stack::Endpoint>& endpoint, const std::unique_ptr<stack::Bridge>& bridge)
    : endpoint_(endpoint), bridge_(bridge) {}

int CallSlots::Get(stack::CallId call) {
  if (const int slot = Find(call); slot >= 0) return slot;
  if (!endpoint_ || !bridge_) return -1;
  auto audio = endpoint_->CallAudio(call);
  if (!audio) return -1;
  const int slot = bridge_->AddPort(std::move(audio));
  // A failed AddPort is not stored, so the next Get tries again.
  if (slot >= 0) slots_.emplace_back(call, slot);
  return slot;
}

int CallSlots::Find(stack::CallId call) const {
  for (const auto& [id, slot] : slots_) {
    if (id == call) return slot;
  }
  return -1;
}

void CallSlots::Release(stack::CallId call) {
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->first != call) continue;
    if (bridge_) bridge_->RemovePort(it->second);
    // The loop returns right after erase, so the invalidated iterator is never used again. A call
    // has at most one pair, because Get stores one only when Find found none.
    slots_.erase(it);
    return;
  }
}

}  // namespace tellaro::sip
