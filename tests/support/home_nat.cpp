#include "support/home_nat.h"

namespace tellaro::testing {

HomeNat::HomeNat()
    : inside_(router_, "192.168.77.1/24", home_, "192.168.77.2/24"),
      outside_(router_, "203.0.113.1/24", internet_, "203.0.113.2/24") {
  made_ = inside_.made();
  if (made_) made_ = outside_.made();
  if (made_) made_ = inside_.DefaultRoute(LinkSide::kB);
  if (made_) made_ = router_.Sysctl("net.ipv4.ip_forward", "1");
  if (made_) {
    // Masquerades whatever leaves through the router's device on the outside link.
    made_ = router_.Nft(
        "table ip home_nat {\n"
        "  chain postrouting {\n"
        "    type nat hook postrouting priority srcnat;\n"
        "    oifname \"" +
        outside_.Device(LinkSide::kA) +
        "\" masquerade\n"
        "  }\n"
        "}\n");
  }
}

::testing::AssertionResult HomeNat::SetUdpTimeout(std::chrono::seconds timeout) {
  const std::string seconds = std::to_string(timeout.count());
  // The second applies once a binding has seen traffic both ways.
  ::testing::AssertionResult set = router_.Sysctl("net.netfilter.nf_conntrack_udp_timeout", seconds);
  // The second sysctl is set only when the first was, and the first failure is returned.
  return set ? router_.Sysctl("net.netfilter.nf_conntrack_udp_timeout_stream", seconds) : set;
}

}  // namespace tellaro::testing
