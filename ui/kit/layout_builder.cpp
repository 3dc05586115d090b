/*
 * Builds a control tree from a layout XML document with pugixml. The "Window" element sets window
 * attributes. Its Font, Image and Default children configure the manager in document order. Its
 * first control element is built recursively by BuildNode. Each control takes the default
 * attributes for its element name, then its own attributes, then its children.
 */
#include "ui/kit/layout_builder.h"

#include <pugixml.hpp>

#include <string>

#include "ui/kit/attribute_values.h"
#include "ui/kit/container.h"
#include "ui/kit/control_factory.h"
#include "ui/kit/control_manager.h"
#include "ui/kit/font.h"
#include "ui/kit/image_attr.h"

namespace tellaro::kit {
namespace {

// Deeper nesting than any real layout; stops hostile documents from
// exhausting the stack.
constexpr int kMaxDepth = 64;

// Missing attributes default to face "Sans", size 13, no style flags and id -1.
void AddFont(CControlManagerUI& manager, const pugi::xml_node& node) {
  FontInfo font;
  font.face = node.attribute("name").as_string("Sans");
  // The size is kept within 1 to 200; e.g. "500" becomes 200 and "0" becomes 1.
  font.size = std::clamp(ParseInt(node.attribute("size").as_string(), 13), 1, 200);
  font.bold = ParseBool(node.attribute("bold").as_string());
  font.underline = ParseBool(node.attribute("underline").as_string());
  font.italic = ParseBool(node.attribute("italic").as_string());
  int id = node.attribute("id") ? ParseInt(node.attribute("id").as_string(), -1) : -1;
  manager.Fonts().Add(id, font, ParseBool(node.attribute("default").as_string()));
}

CControlUI* BuildNode(CControlManagerUI& manager, const pugi::xml_node& node, int depth) {
  // Past the depth limit the node and its whole subtree are dropped.
  if (depth > kMaxDepth) return nullptr;
  CControlUI* control = CreateControl(node.name());
  // An element name with no control class is dropped along with all its children.
  if (!control) return nullptr;
  // The defaults come first, so the element's own attributes override them. Only Default elements
  // that come earlier in the document are seen here.
  if (const std::string* defaults = manager.GetDefaultAttributeList(node.name()))
    control->ApplyAttributeList(*defaults);
  for (const pugi::xml_attribute& attr : node.attributes()) control->SetAttribute(attr.name(), attr.value());
  auto* container = dynamic_cast<CContainerUI*>(control);
  for (const pugi::xml_node& child : node.children()) {
    // Text and comment nodes are skipped, and only elements become controls.
    if (child.type() != pugi::node_element) continue;
    CControlUI* item = BuildNode(manager, child, depth + 1);
    if (!item) continue;
    // A child is deleted when its parent is not a container or refuses it, so no built control is
    // left without an owner.
    if (!container || !container->Add(item)) delete item;
  }
  return control;
}

}  // namespace

CControlUI* BuildControlTree(CControlManagerUI& manager, std::string_view xml) {
  pugi::xml_document doc;
  // A parse failure, including malformed XML, gives nullptr.
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return nullptr;
  pugi::xml_node window = doc.document_element();
  if (!window) return nullptr;
  CControlUI* root = nullptr;
  // A root other than "Window" is built directly as the control tree, with no window settings.
  if (std::string_view(window.name()) != "Window") return BuildNode(manager, window, 0);
  for (const pugi::xml_attribute& attr : window.attributes()) manager.SetWindowAttribute(attr.name(), attr.value());
  for (const pugi::xml_node& child : window.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    if (name == "Font") {
      AddFont(manager, child);
    } else if (name == "Image") {
      // Preloads the image into the cache with its mask; a failed load is stored as a miss too.
      manager.Images().Get(child.attribute("name").as_string(), ParseColor(child.attribute("mask").as_string()));
    } else if (name == "Default") {
      manager.AddDefaultAttributeList(child.attribute("name").as_string(), child.attribute("value").as_string());
    } else if (!root) {
      // Only the first control element is built, starting at depth 1 under the window; later
      // control elements are ignored.
      root = BuildNode(manager, child, 1);
    }
  }
  return root;
}

}  // namespace tellaro::kit
