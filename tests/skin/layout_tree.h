#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tellaro::testing {

// A layout file as a plain element tree, for checking skin content.
struct LayoutElement {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::vector<std::unique_ptr<LayoutElement>> children;

  std::string Attribute(const std::string& name) const {
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
  // Depth-first, this element first.
  void Walk(const std::function<void(const LayoutElement&)>& visit) const;
};

// Parses a skin file; nullptr when it is not well-formed XML.
std::unique_ptr<LayoutElement> LoadLayout(const std::string& path);

// Path of a file in the source tree's skin folder.
std::string SkinPath(const std::string& name);

}  // namespace tellaro::testing
