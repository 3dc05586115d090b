// The environment a phone started as a child process takes from the test:
// an X server and a message bus of the test's own, and data and settings
// folders that belong to the test alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/config_db.h"
#include "app/startup.h"
#include "support/unused_udp_port.h"
#include "support/session_bus.h"
#include "tests/ui/x_screen.h"

namespace tellaro::ui::testing {

// `locale` is the one the phone's language follows.
inline void PointPhoneAt(const XScreen& screen, const tellaro::testing::SessionBus& bus, const std::string& data_home,
                         const std::string& config_home, const char* locale = "zh_CN.UTF-8") {
  setenv("DISPLAY", screen.name().c_str(), 1);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  // No accessibility bus or settings daemon runs beside the X server.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("LANG", locale, 1);
  for (const char* overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "TELLARO_LANGUAGE"}) unsetenv(overriding);
}

// Puts the phone's data files into `data_folder` with SIP and RTP ports of
// their own, so that the phone meets no other phone.
inline ::testing::AssertionResult PreparePhoneData(const std::string& data_folder) {
  std::filesystem::create_directories(data_folder);
  PrepareDataFiles({"/usr/bin/", data_folder});
  ConfigDatabase db;
  if (!db.Open(ConfigDbPath(data_folder))) return ::testing::AssertionFailure() << "the database does not open";
  const std::uint16_t sip = tellaro::testing::UnusedUdpPort();
  const std::uint16_t rtp = tellaro::testing::UnusedUdpPorts(tellaro::testing::kPhoneMediaPorts);
  if (!db.Exec("update system set local_sip_port=?, local_rtp_port_start=?",
               {std::to_string(sip), std::to_string(rtp)})) {
    return ::testing::AssertionFailure() << "the ports were not stored";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tellaro::ui::testing
