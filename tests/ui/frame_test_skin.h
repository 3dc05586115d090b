#pragma once

#include <string>

#include "tests/ui/kit_test_support.h"
#include "ui/kit/resources.h"

namespace tellaro::ui::test {

// A layout with the common frame structure: title bar with its buttons, the
// content, and the hidden text container.
inline constexpr const char* kFrameLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300" sizebox="4,4,6,6" caption="0,0,0,30" roundcorner="6,6" mininfo="400,300">
  <Font name="Sans" size="13" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF" inset="0,1,0,1" childpadding="1">
    <HorizontalLayout name="titlebar" height="30">
      <Button name="sys_ico" width="100" text="{x 5}{b}Title{/b}" showhtml="true" />
      <Label name="title_gap" />
      <Text name="title_text" width="40" text="t" />
      <Option name="title_opt" width="20" />
      <Button name="minbtn" width="26" tooltip="最小化" />
      <Button name="maxbtn" width="26" />
      <Button name="restorebtn" width="26" visible="false" />
      <Button name="closebtn" width="26" />
    </HorizontalLayout>
    <VerticalLayout name="content" />
    <Container height="10" visible="false">
      <Label name="uistr_quit_alert" text="确认退出？" />
      <Label name="uistr_call_extna" text="" />
      <Label name="uistr_dbrun" text="line one&#10;line two" />
    </Container>
  </VerticalLayout>
</Window>)";

// Installs a skin archive holding `entries` as the resource location.
class SkinArchive {
 public:
  // One layout entry named `name`.
  SkinArchive(const std::string& name, const std::string& xml) {
    kit::test::WriteZip(folder_.path() + "/skin.dat", {{name, xml}});
    kit::SetResourceFolder(folder_.path());
    kit::SetResourceArchive("skin.dat");
  }
  ~SkinArchive() {
    kit::SetResourceArchive("");
    kit::SetResourceFolder("");
  }

 private:
  kit::test::TempFolder folder_;
};

}  // namespace tellaro::ui::test
