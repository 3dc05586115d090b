// Ports handed to peers: never twice, never where a bind to port 0 or the
// service's and the stack's own choices could land, and never one held.
#include "support/unused_udp_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

#include "support/loopback_udp.h"

namespace tellaro::testing {
namespace {

class UnusedUdpPortsOf : public ::testing::TestWithParam<unsigned> {};

TEST_P(UnusedUdpPortsOf, AreEvenFreshFreeAndOutsideThePortsOthersPick) {
  const unsigned count = GetParam();
  unsigned low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  std::set<unsigned> handed;
  for (int block = 0; block < 100; ++block) {
    const std::uint16_t first = UnusedUdpPorts(count);
    ASSERT_NE(first, 0) << "block " << block;
    EXPECT_EQ(first % 2, 0) << first;
    for (unsigned port = first; port < first + count; ++port) {
      EXPECT_TRUE(handed.insert(port).second) << port << " handed out twice";
      EXPECT_GE(port, 10000u);
      EXPECT_LT(port, 16384u) << "the service's relay ports start there";
      EXPECT_TRUE(port < low || port > high) << port << " is one the kernel hands out";
      std::uint16_t bound = static_cast<std::uint16_t>(port);
      const int fd = BindLoopbackUdp(&bound);
      EXPECT_GE(fd, 0) << port << " is not free";
      if (fd >= 0) ::close(fd);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, UnusedUdpPortsOf, ::testing::Values(1u, 2u, 4u, kPhoneMediaPorts));

TEST(UnusedUdpPorts, PassOverPortsThatAreHeld) {
  const std::uint16_t start = UnusedUdpPort();
  ASSERT_NE(start, 0);
  std::vector<int> held;
  std::set<unsigned> held_ports;
  for (unsigned port = start + 1; port < start + 64u && port < 16384u; ++port) {
    std::uint16_t bound = static_cast<std::uint16_t>(port);
    const int fd = BindLoopbackUdp(&bound);
    if (fd < 0) continue;
    held.push_back(fd);
    held_ports.insert(port);
  }
  for (int block = 0; block < 10; ++block) {
    const std::uint16_t first = UnusedUdpPorts(2);
    ASSERT_NE(first, 0);
    EXPECT_FALSE(held_ports.count(first) || held_ports.count(first + 1u)) << first << " is held";
  }
  for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace tellaro::testing
