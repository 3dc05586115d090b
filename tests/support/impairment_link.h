// A bad network between two hosts of the network lab: a TUN device in each,
// joined by the impair_relay program, which loses, delays, reorders and cuts
// the packets of each direction as the test tells it, while the link runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "support/impairment.h"
#include "support/network_host.h"
#include "support/temp_folder.h"
#include "support/veth_link.h"

namespace tellaro::testing {

enum class Flow { kAToB, kBToA, kBoth };

class ImpairmentLink {
 public:
  // `a_address` and `b_address` carry their prefix length and share a subnet
  // ("10.0.0.1/24"). Both directions pass everything untouched until Set;
  // `seed` picks the pattern, the same for the same seed.
  ImpairmentLink(NetworkHost& a, const std::string& a_address, NetworkHost& b, const std::string& b_address,
                 std::uint64_t seed = 1);
  // Stops the relay; its devices go with it.
  ~ImpairmentLink();
  ImpairmentLink(const ImpairmentLink&) = delete;
  ImpairmentLink& operator=(const ImpairmentLink&) = delete;

  const ::testing::AssertionResult& made() const { return made_; }
  std::string Address(LinkSide side) const;
  const std::string& Device(LinkSide side) const { return devices_[static_cast<int>(side)]; }
  // Routes everything the end's host sends elsewhere through this link.
  ::testing::AssertionResult DefaultRoute(LinkSide side);

  // New settings for `flow`, from the next packet on. With `seed` the
  // pattern starts again from there, as on a fresh link with that seed.
  ::testing::AssertionResult Set(Flow flow, const Impairment& impairment, std::optional<std::uint64_t> seed = {});
  // Drops every packet of `flow` from now on for `length`.
  ::testing::AssertionResult Outage(Flow flow, std::chrono::milliseconds length);

  struct Counts {
    // Packets the settings applied to, and those of them dropped.
    std::uint64_t received = 0;
    std::uint64_t dropped = 0;
  };
  // Counts since the start; nullopt when the relay does not answer.
  std::optional<Counts> Count(Flow flow);

  static std::string RelayProgram();

 private:
  ::testing::AssertionResult Tell(const std::string& command, std::string* answer = nullptr);

  std::array<NetworkHost*, 2> hosts_;
  std::array<std::string, 2> addresses_;
  std::array<std::string, 2> devices_;
  TempFolder folder_;
  pid_t relay_ = -1;
  ::testing::AssertionResult made_ = ::testing::AssertionSuccess();
};

}  // namespace tellaro::testing
