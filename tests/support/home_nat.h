// A home network behind a router, as the lab builds it: the home host sits
// behind the router host, which masquerades what it forwards to the internet
// host, as a home router does, and forgets a quiet UDP binding after the
// timeout the test sets.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/network_host.h"
#include "support/veth_link.h"

namespace tellaro::testing {

class HomeNat {
 public:
  HomeNat();
  HomeNat(const HomeNat&) = delete;
  HomeNat& operator=(const HomeNat&) = delete;

  const ::testing::AssertionResult& made() const { return made_; }
  // How long a UDP binding lives without a packet (both before and after the
  // first answer), for every binding the router makes from now on and those
  // it has.
  ::testing::AssertionResult SetUdpTimeout(std::chrono::seconds timeout);

  // Addresses: the home host's private one, and the router's public one,
  // which the internet host sees as the home host's.
  std::string HomeAddress() const { return inside_.Address(LinkSide::kB); }
  std::string PublicAddress() const { return outside_.Address(LinkSide::kA); }
  std::string InternetAddress() const { return outside_.Address(LinkSide::kB); }

  NetworkHost home_;
  NetworkHost router_;
  NetworkHost internet_;

 private:
  VethLink inside_;
  VethLink outside_;
  ::testing::AssertionResult made_ = ::testing::AssertionSuccess();
};

}  // namespace tellaro::testing
