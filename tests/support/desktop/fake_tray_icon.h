#pragma once

#include <string>

#include "platform/tray_icon.h"

namespace tellaro::platform {

// A tray icon without a desktop: keeps what the program set and lets a test
// play the user's clicks and the tray host coming and going.
class FakeTrayIcon final : public TrayIcon {
 public:
  void SetEvents(TrayEvents events) override { events_ = std::move(events); }
  bool Add(std::string_view png, std::string_view tooltip_title, std::string_view tooltip_text) override;
  bool SetImage(std::string_view png) override;
  void SetToolTip(std::string_view title, std::string_view text) override;
  void SetAttention(bool attention, std::string_view) override { attention_ = attention; }
  void SetMenu(const std::vector<MenuItem>& items) override { menu_ = items; }
  void Remove() override;
  bool Added() const override { return added_; }
  bool HostAvailable() const override { return added_ && host_; }

  // Test side.
  void Click(int x = 0, int y = 0);
  void MiddleClick(int x = 0, int y = 0);
  void RightClick(int x = 0, int y = 0);
  void SetHost(bool present);
  // The host's own menu: what it shows, and a click on an entry of it.
  const std::vector<MenuItem>& menu() const { return menu_; }
  void ChooseFromMenu(int id);
  const std::string& image() const { return image_; }
  const std::string& tooltip_title() const { return tooltip_title_; }
  const std::string& tooltip_text() const { return tooltip_text_; }
  bool attention() const { return attention_; }

 private:
  TrayEvents events_;
  std::vector<MenuItem> menu_;
  std::string image_;
  std::string tooltip_title_;
  std::string tooltip_text_;
  bool added_ = false;
  bool host_ = true;
  bool attention_ = false;
};

}  // namespace tellaro::platform
