// The accessible objects of a running program as AT-SPI shows them to a
// screen reader, read with libatspi.
#pragma once

#include <atspi/atspi.h>

#include <functional>
#include <string>
#include <vector>

namespace tellaro::accessible::testing {

struct AccessibleNode {
  std::string role;  // AT-SPI's role name: "push button", "password text", ...
  std::string name;
  bool showing = false;
  AtspiAccessible* object = nullptr;
};

// A snapshot of one application's objects, depth first; holds references.
class AccessibleTree {
 public:
  // The application of `application_name` on the desktop; empty when absent.
  explicit AccessibleTree(const std::string& application_name);
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  const std::vector<AccessibleNode>& nodes() const { return nodes_; }
  // The first showing object of `role` and `name`; nothing when there is none.
  AtspiAccessible* Find(const std::string& role, const std::string& name) const;
  // The first showing object of `role` whose name `fits`.
  AtspiAccessible* FindIf(const std::string& role, const std::function<bool(const std::string&)>& fits) const;
  // "role 'name'" lines, for failure messages.
  std::string Describe() const;

 private:
  void Walk(AtspiAccessible* object, int depth);
  std::vector<AccessibleNode> nodes_;
};

// The text an object exposes through its Text interface.
std::string TextOf(AtspiAccessible* object);

}  // namespace tellaro::accessible::testing
