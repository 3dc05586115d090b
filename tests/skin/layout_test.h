// A fixture over one layout file of the skin per parameter: the parameter
// names the file in its `file` member.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "layout_tree.h"

namespace tellaro::testing {

template <typename Param>
class SkinLayoutTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    root_ = LoadLayout(SkinPath(this->GetParam().file));
    ASSERT_NE(root_, nullptr) << this->GetParam().file << " is not well-formed";
  }

  // The control called `name`; fonts, images and defaults share names with
  // controls and are left out.
  const LayoutElement* Find(const std::string& name) const {
    const LayoutElement* found = nullptr;
    root_->Walk([&](const LayoutElement& e) {
      if (!found && e.Attribute("name") == name && e.tag != "Font" && e.tag != "Image" && e.tag != "Default")
        found = &e;
    });
    return found;
  }

  std::unique_ptr<LayoutElement> root_;
};

}  // namespace tellaro::testing
