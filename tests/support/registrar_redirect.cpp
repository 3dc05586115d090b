/*
 * Builds nftables rules inside a lab host so that UDP aimed at the built-in registrar reaches a
 * service elsewhere. It first allows routing of loopback-sourced packets, then installs one table:
 * a NAT output chain rewrites the destination, and a postrouting chain masquerades the loopback
 * source.
 */
#include "support/registrar_redirect.h"

#include "tellaro/service_config.h"

namespace tellaro::testing {

::testing::AssertionResult RedirectUdp(NetworkHost& host, const std::string& local_address, std::uint16_t local_port,
                                       const std::string& to_address, std::uint16_t to_port) {
  // A packet from a loopback address may leave the host only with
  // route_localnet, and only once masqueraded to the outgoing device's address.
  ::testing::AssertionResult done = host.Sysctl("net.ipv4.conf.all.route_localnet", "1");
  // The sysctl has to succeed first; without it the rewritten packets would never leave the host,
  // so no table is installed.
  if (!done) return done;
  // The output chain runs at priority -100, so it rewrites locally sent packets before routing
  // picks a device. Masquerading applies only to loopback sources leaving by a device other than
  // lo.
  return host.Nft(
      "table ip registrar_redirect {\n"
      "  chain output {\n"
      "    type nat hook output priority -100;\n"
      "    ip daddr " +
      local_address + " udp dport " + std::to_string(local_port) + " dnat to " + to_address + ":" +
      std::to_string(to_port) +
      "\n"
      "  }\n"
      "  chain postrouting {\n"
      "    type nat hook postrouting priority srcnat;\n"
      "    ip saddr 127.0.0.0/8 oifname != \"lo\" masquerade\n"
      "  }\n"
      "}\n");
}

::testing::AssertionResult RedirectRegistrar(NetworkHost& host, const std::string& to_address, std::uint16_t to_port) {
  // The build's registrar constants are passed straight through; the port is narrowed to 16 bits.
  return RedirectUdp(host, service::kRegistrarHost, static_cast<std::uint16_t>(service::kRegistrarPort), to_address,
                     to_port);
}

}  // namespace tellaro::testing
