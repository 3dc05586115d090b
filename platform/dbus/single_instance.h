#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace tellaro::platform {

// One phone per session: the first start owns the application's name on the
// session bus; a later start hands its phone link to it and ends.
class SingleInstance {
 public:
  enum class Role {
    kFirst,   // this process is the phone; later starts reach it
    kLater,   // another process is the phone: hand over and end
    kAlone,   // no session bus: run without one
  };

  explicit SingleInstance(const char* application_id);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims the name on the session bus, or finds the process that holds it.
  Role Register();

  // In a later start: asks the phone to show its window with `number` in its
  // dial display (empty for none). True once the request left.
  bool HandOver(const std::string& number);

  // In the first start: called on the main context for each later start
  // with the number it handed over.
  void SetHandler(std::function<void(const std::string& number)> handler) { handler_ = std::move(handler); }

 private:
  static void OnShow(GSimpleAction* action, GVariant* parameter, gpointer self);

  GApplication* application_ = nullptr;
  std::function<void(const std::string&)> handler_;
};

}  // namespace tellaro::platform
