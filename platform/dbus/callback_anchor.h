#pragma once

#include <glib.h>

#include <memory>

namespace tellaro::platform {

// GDBus may still dispatch a subscription's callback from the main context
// after the subscription was cancelled, until it frees the user data. An
// anchor is that user data: it points to the owner while the owner lives and
// to nothing afterwards, so a late callback finds no object to touch.
template <typename Owner>
class CallbackAnchor {
 public:
  explicit CallbackAnchor(Owner* owner) : owner_(std::make_shared<Owner*>(owner)) {}
  ~CallbackAnchor() { *owner_ = nullptr; }
  CallbackAnchor(const CallbackAnchor&) = delete;
  CallbackAnchor& operator=(const CallbackAnchor&) = delete;

  // User data for one registration, freed by Release.
  gpointer Data() const { return new std::shared_ptr<Owner*>(owner_); }
  static void Release(gpointer data) { delete static_cast<std::shared_ptr<Owner*>*>(data); }
  // The owner, or nullptr once it is gone.
  static Owner* Resolve(gpointer data) { return **static_cast<std::shared_ptr<Owner*>*>(data); }

 private:
  std::shared_ptr<Owner*> owner_;
};

}  // namespace tellaro::platform
