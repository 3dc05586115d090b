/*
 * Builds a veth pair between two lab hosts by running `ip` commands through each NetworkHost, then
 * lets a test take an end down, bring it back, or move it to another address. The constructor
 * creates the pair from host a with the peer placed straight into b's namespace, then adds each
 * end's address and sets it up, stopping at the first failure, which stays in made_. Each End
 * remembers whether a default route was asked for, so Up and ChangeAddress can put it back through
 * RestoreDefaultRoute after the kernel drops it. The destructor deletes the pair from a's side,
 * and the kernel removes the peer with it.
 */
#include "support/veth_link.h"

namespace tellaro::testing {

namespace {

std::string WithoutPrefix(const std::string& address) { return address.substr(0, address.find('/')); }

}  // namespace

VethLink::VethLink(NetworkHost& a, const std::string& a_address, NetworkHost& b, const std::string& b_address)
    : ends_{End{&a, a_address, a.NewDeviceName("veth")}, End{&b, b_address, b.NewDeviceName("veth")}} {
  made_ = a.Ip(
      {"link", "add", ends_[0].device, "type", "veth", "peer", "name", ends_[1].device, "netns", b.NamespacePath()});
  for (End& end : ends_) {
    // Checked before each end, so a failed link add or a failure on end A leaves the failing
    // result in made_ and skips the rest.
    if (!made_) return;
    made_ = end.host->Ip({"address", "add", end.address, "dev", end.device});
    if (made_) made_ = end.host->Ip({"link", "set", end.device, "up"});
  }
}

// Only a's end is deleted, because deleting one end of a veth pair also removes its peer; a
// failure here is ignored.
VethLink::~VethLink() { static_cast<void>(ends_[0].host->Ip({"link", "del", "dev", ends_[0].device})); }

std::string VethLink::Address(LinkSide side) const { return WithoutPrefix(ends_[Index(side)].address); }

::testing::AssertionResult VethLink::DefaultRoute(LinkSide side) {
  // The flag is set before the route is added, so later calls to Up and ChangeAddress add the
  // route again even if this first attempt fails.
  ends_[Index(side)].default_route = true;
  return RestoreDefaultRoute(side);
}

::testing::AssertionResult VethLink::RestoreDefaultRoute(LinkSide side) {
  End& end = ends_[Index(side)];
  if (!end.default_route) return ::testing::AssertionSuccess();
  // "replace" succeeds whether or not a default route already exists. The gateway is read from the
  // other end's current address, so it follows that end's ChangeAddress calls.
  return end.host->Ip({"route", "replace", "default", "via", WithoutPrefix(Other(side).address), "dev", end.device});
}

::testing::AssertionResult VethLink::Down(LinkSide side) {
  End& end = ends_[Index(side)];
  return end.host->Ip({"link", "set", end.device, "down"});
}

::testing::AssertionResult VethLink::Up(LinkSide side) {
  End& end = ends_[Index(side)];
  ::testing::AssertionResult up = end.host->Ip({"link", "set", end.device, "up"});
  // The kernel brings back the end's own subnet but drops routes through a
  // device that went down; a network manager would set them again.
  return up ? RestoreDefaultRoute(side) : up;
}

::testing::AssertionResult VethLink::ChangeAddress(LinkSide side, const std::string& address) {
  End& end = ends_[Index(side)];
  ::testing::AssertionResult changed = end.host->Ip({"address", "del", end.address, "dev", end.device});
  if (changed) changed = end.host->Ip({"address", "add", address, "dev", end.device});
  if (!changed) return changed;
  end.address = address;
  return RestoreDefaultRoute(side);
}

}  // namespace tellaro::testing
