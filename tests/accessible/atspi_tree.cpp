/*
 * Builds a flat, depth-first snapshot of one named application's accessible objects and answers
 * lookups on it. The constructor drains pending main-loop events, then clears the cache of each
 * desktop child with the matching name and walks it. Each node keeps its role name, name, showing
 * state and a reference that the destructor releases. Find and FindIf scan the nodes in walk order
 * and return only showing objects, so a hidden match is skipped.
 */
#include "tests/accessible/atspi_tree.h"

namespace tellaro::accessible::testing {
namespace {

// Copies a string that libatspi hands over and frees it; a null result becomes an empty string.
std::string Take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace

AccessibleTree::AccessibleTree(const std::string& application_name) {
  // The change events that arrived since the last snapshot update libatspi's copies.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return;
  const gint count = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!application) continue;
    // Every application with this name is walked, so the objects of two instances would end up in
    // one list.
    if (Take(atspi_accessible_get_name(application, nullptr)) == application_name) {
      // A fresh look, as a screen reader asked to read the window again would take.
      atspi_accessible_clear_cache(application);
      Walk(application, 0);
    }
    g_object_unref(application);
  }
  g_object_unref(desktop);
}

AccessibleTree::~AccessibleTree() {
  for (AccessibleNode& node : nodes_) g_object_unref(node.object);
}

void AccessibleTree::Walk(AtspiAccessible* object, int depth) {
  // Deeper than any layout of the phone: a loop in the tree would be a fault.
  if (depth > 40) return;
  AccessibleNode node;
  node.role = Take(atspi_accessible_get_role_name(object, nullptr));
  node.name = Take(atspi_accessible_get_name(object, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    // Without a state set, showing stays false, and FindIf then never returns this node.
    node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
  }
  // This extra reference outlives the caller's unref of the child; the destructor releases it.
  node.object = ATSPI_ACCESSIBLE(g_object_ref(object));
  nodes_.push_back(node);
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
      Walk(child, depth + 1);
      g_object_unref(child);
    }
  }
}

AtspiAccessible* AccessibleTree::Find(const std::string& role, const std::string& name) const {
  return FindIf(role, [&name](const std::string& shown) { return shown == name; });
}

AtspiAccessible* AccessibleTree::FindIf(const std::string& role,
                                        const std::function<bool(const std::string&)>& fits) const {
  for (const AccessibleNode& node : nodes_)
    if (node.showing && node.role == role && fits(node.name)) return node.object;
  return nullptr;
}

std::string AccessibleTree::Describe() const {
  std::string out;
  for (const AccessibleNode& node : nodes_)
    out += node.role + " '" + node.name + "'" + (node.showing ? "" : " (hidden)") + "\n";
  return out;
}

std::string TextOf(AtspiAccessible* object) {
  AtspiText* text = atspi_accessible_get_text_iface(object);
  if (!text) return {};
  std::string out = Take(atspi_text_get_text(text, 0, -1, nullptr));
  g_object_unref(text);
  return out;
}

}  // namespace tellaro::accessible::testing
