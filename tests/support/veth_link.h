// A cable between two hosts of the network lab: a veth pair, one end in each,
// each end with its address. The test pulls it, plugs it back and moves an
// end to another address, as a phone's network does.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/network_host.h"

namespace tellaro::testing {

enum class LinkSide { kA = 0, kB = 1 };

class VethLink {
 public:
  // `a_address` and `b_address` carry their prefix length ("198.51.100.2/24").
  VethLink(NetworkHost& a, const std::string& a_address, NetworkHost& b, const std::string& b_address);
  // Takes the pair away at once: an end in a host that goes away lingers
  // while the kernel tears the namespace down, in the test's own too.
  ~VethLink();
  VethLink(const VethLink&) = delete;
  VethLink& operator=(const VethLink&) = delete;

  // Success once both ends are up with their addresses.
  const ::testing::AssertionResult& made() const { return made_; }
  // The end's address without its prefix length, and its device.
  std::string Address(LinkSide side) const;
  const std::string& Device(LinkSide side) const { return ends_[Index(side)].device; }

  // Routes everything the end's host sends elsewhere through this link,
  // to the other end's address.
  ::testing::AssertionResult DefaultRoute(LinkSide side);
  // Takes the end's device down: its routes go, sending through it fails.
  ::testing::AssertionResult Down(LinkSide side);
  // Brings it up again with its routes, the default route included.
  ::testing::AssertionResult Up(LinkSide side);
  // Replaces the end's address by `address` (with prefix length), keeping
  // its default route.
  ::testing::AssertionResult ChangeAddress(LinkSide side, const std::string& address);

 private:
  struct End {
    NetworkHost* host;
    std::string address;
    std::string device;
    bool default_route = false;
  };
  static int Index(LinkSide side) { return static_cast<int>(side); }
  End& Other(LinkSide side) { return ends_[1 - Index(side)]; }
  ::testing::AssertionResult RestoreDefaultRoute(LinkSide side);

  std::array<End, 2> ends_;
  ::testing::AssertionResult made_ = ::testing::AssertionSuccess();
};

}  // namespace tellaro::testing
