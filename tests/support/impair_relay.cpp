// impair_relay: moves IP packets between two TUN devices, each made in a
// network namespace of its own, and loses, delays and reorders them on the
// way as told. Everything a host sends through its device crosses it; UDP
// over IPv4 (SIP, RTP, STUN) is impaired, anything else passes untouched.
//
//   impair_relay --control SOCKET --a NAMESPACE DEVICE --b NAMESPACE DEVICE [--seed N]
//
// It makes the devices (left down and without address), listens on the Unix
// socket SOCKET and prints "ready". Each line a client sends there gets one
// line back:
//   set a>b|b>a|both [seed=N] SETTINGS   new settings (see Impairment::Text);
//                                        with seed, the pattern starts again
//   outage a>b|b>a|both MILLISECONDS     drops everything from now on for that long
//   stats                                "a>b received=N dropped=N b>a received=N dropped=N"
// SIGTERM ends it; its devices go with it.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "support/impairment.h"

namespace {

using Clock = std::chrono::steady_clock;
using tellaro::testing::Impairment;
using tellaro::testing::ImpairmentPattern;

struct Held {
  Clock::time_point due;
  std::uint64_t order;
  std::vector<std::uint8_t> packet;
  bool operator>(const Held& other) const { return due != other.due ? due > other.due : order > other.order; }
};

struct Direction {
  explicit Direction(std::uint64_t seed) : pattern(seed) {}
  int from = -1;
  int to = -1;
  Impairment impairment;
  ImpairmentPattern pattern;
  Clock::time_point outage_end;
  std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;
};

std::uint64_t next_order = 0;

// A TUN device named `name` in the network namespace at `path`.
int MakeTun(const char* path, const char* name) {
  const int network = ::open(path, O_RDONLY | O_CLOEXEC);
  if (network < 0 || ::setns(network, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "impair_relay: cannot enter %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  ::close(network);
  const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (tun < 0 || ::ioctl(tun, TUNSETIFF, &request) != 0) {
    std::fprintf(stderr, "impair_relay: cannot make %s: %s\n", name, std::strerror(errno));
    return -1;
  }
  return tun;
}

// The UDP ports of an IPv4 packet; false for anything else.
bool UdpPorts(const std::vector<std::uint8_t>& packet, std::uint16_t* source, std::uint16_t* destination) {
  if (packet.size() < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) return false;
  const std::size_t header = (packet[0] & 0x0F) * 4u;
  const bool first_fragment = ((packet[6] & 0x1F) | packet[7]) == 0;
  if (!first_fragment || packet.size() < header + 4) return false;
  *source = static_cast<std::uint16_t>(packet[header] << 8 | packet[header + 1]);
  *destination = static_cast<std::uint16_t>(packet[header + 2] << 8 | packet[header + 3]);
  return true;
}

void Pass(Direction& direction, std::vector<std::uint8_t> packet) {
  const Clock::time_point now = Clock::now();
  std::uint16_t source = 0;
  std::uint16_t destination = 0;
  // Only UDP draws from the pattern: the kernel's own packets (IPv6 router
  // solicitations and the like) come at times of their own.
  if (!UdpPorts(packet, &source, &destination) || !direction.impairment.AppliesTo(source, destination)) {
    [[maybe_unused]] const ssize_t sent = ::write(direction.to, packet.data(), packet.size());
    return;
  }
  ++direction.received;
  const ImpairmentPattern::Fate fate = direction.pattern.Next(direction.impairment);
  if (fate.lost || now < direction.outage_end) {
    ++direction.dropped;
    return;
  }
  if (fate.delay.count() == 0 && direction.held.empty()) {
    [[maybe_unused]] const ssize_t sent = ::write(direction.to, packet.data(), packet.size());
    return;
  }
  direction.held.push(Held{now + fate.delay, next_order++, std::move(packet)});
}

void Receive(Direction& direction) {
  while (true) {
    std::vector<std::uint8_t> packet(65536);
    const ssize_t size = ::read(direction.from, packet.data(), packet.size());
    if (size <= 0) return;
    packet.resize(static_cast<std::size_t>(size));
    Pass(direction, std::move(packet));
  }
}

void SendDue(Direction& direction, Clock::time_point now) {
  while (!direction.held.empty() && direction.held.top().due <= now) {
    const std::vector<std::uint8_t>& packet = direction.held.top().packet;
    [[maybe_unused]] const ssize_t sent = ::write(direction.to, packet.data(), packet.size());
    direction.held.pop();
  }
}

std::string Stats(const std::array<Direction, 2>& directions) {
  std::string text;
  const char* names[] = {"a>b", "b>a"};
  for (int i = 0; i < 2; ++i) {
    text += std::string(i == 0 ? "" : " ") + names[i] + " received=" + std::to_string(directions[i].received) +
            " dropped=" + std::to_string(directions[i].dropped);
  }
  return text;
}

// The directions a command names: bit 0 for a>b, bit 1 for b>a.
int Targets(std::string_view word) {
  if (word == "a>b") return 1;
  if (word == "b>a") return 2;
  if (word == "both") return 3;
  return 0;
}

std::string Command(std::string_view line, std::array<Direction, 2>& directions) {
  const std::size_t first = line.find(' ');
  const std::string_view verb = line.substr(0, first);
  if (verb == "stats") return Stats(directions);
  if (first == std::string_view::npos) return "error: unknown command";
  std::string_view rest = line.substr(first + 1);
  const std::size_t second = rest.find(' ');
  const int targets = Targets(rest.substr(0, second));
  rest = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
  if (targets == 0) return "error: name a>b, b>a or both";
  if (verb == "outage") {
    const std::string milliseconds(rest);
    char* end = nullptr;
    const long long length = std::strtoll(milliseconds.c_str(), &end, 10);
    if (milliseconds.empty() || *end != '\0' || length < 0) return "error: outage takes milliseconds";
    for (int i = 0; i < 2; ++i) {
      if (targets & (1 << i)) directions[i].outage_end = Clock::now() + std::chrono::milliseconds(length);
    }
    return "ok";
  }
  if (verb != "set") return "error: unknown command";
  std::optional<std::uint64_t> seed;
  if (rest.rfind("seed=", 0) == 0) {
    const std::size_t end = rest.find(' ');
    seed = std::strtoull(std::string(rest.substr(5, end - 5)).c_str(), nullptr, 10);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  const std::optional<Impairment> impairment = Impairment::Parse(rest);
  if (!impairment) return "error: bad settings";
  for (int i = 0; i < 2; ++i) {
    if (!(targets & (1 << i))) continue;
    directions[i].impairment = *impairment;
    if (seed) directions[i].pattern.Reseed(*seed * 2 + static_cast<std::uint64_t>(i));
  }
  return "ok";
}

int Listen(const char* path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (listener < 0 || std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  ::unlink(path);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
    std::fprintf(stderr, "impair_relay: cannot listen on %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  return listener;
}

struct Client {
  int fd;
  std::string input;
};

// Reads what a client sent and answers each complete line; false once it has gone.
bool Serve(Client& client, std::array<Direction, 2>& directions) {
  char buffer[4096];
  const ssize_t size = ::read(client.fd, buffer, sizeof buffer);
  if (size <= 0) return false;
  client.input.append(buffer, static_cast<std::size_t>(size));
  for (std::size_t end; (end = client.input.find('\n')) != std::string::npos;) {
    const std::string answer = Command(std::string_view(client.input).substr(0, end), directions) + "\n";
    client.input.erase(0, end + 1);
    if (::write(client.fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* control = nullptr;
  const char* paths[2] = {nullptr, nullptr};
  const char* devices[2] = {nullptr, nullptr};
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--control" && i + 1 < argc) {
      control = argv[++i];
    } else if ((option == "--a" || option == "--b") && i + 2 < argc) {
      const int side = option == "--a" ? 0 : 1;
      paths[side] = argv[++i];
      devices[side] = argv[++i];
    } else if (option == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "impair_relay: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (control == nullptr || paths[0] == nullptr || paths[1] == nullptr) {
    std::fprintf(stderr, "usage: impair_relay --control SOCKET --a NAMESPACE DEVICE --b NAMESPACE DEVICE [--seed N]\n");
    return 2;
  }
  // The control socket lives in the file system, which every namespace shares.
  const int listener = Listen(control);
  const int tun_a = MakeTun(paths[0], devices[0]);
  const int tun_b = MakeTun(paths[1], devices[1]);
  if (listener < 0 || tun_a < 0 || tun_b < 0) return 1;
  std::array<Direction, 2> directions{Direction(seed * 2), Direction(seed * 2 + 1)};
  directions[0].from = directions[1].to = tun_a;
  directions[0].to = directions[1].from = tun_b;
  std::vector<Client> clients;
  std::printf("ready\n");
  std::fflush(stdout);

  while (true) {
    std::vector<pollfd> watched{{tun_a, POLLIN, 0}, {tun_b, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const Client& client : clients) watched.push_back({client.fd, POLLIN, 0});
    std::optional<Clock::time_point> next;
    for (const Direction& direction : directions) {
      if (!direction.held.empty() && (!next || direction.held.top().due < *next)) next = direction.held.top().due;
    }
    timespec wait{};
    if (next) {
      const auto left = std::max(*next - Clock::now(), Clock::duration::zero());
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    }
    if (::ppoll(watched.data(), watched.size(), next ? &wait : nullptr, nullptr) < 0 && errno != EINTR) return 1;
    for (int i = 0; i < 2; ++i) {
      if (watched[i].revents & POLLIN) Receive(directions[i]);
    }
    if (watched[2].revents & POLLIN) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back({fd, ""});
    }
    for (std::size_t i = 3; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      auto client =
          std::find_if(clients.begin(), clients.end(), [&](const Client& c) { return c.fd == watched[i].fd; });
      if (!Serve(*client, directions)) {
        ::close(client->fd);
        clients.erase(client);
      }
    }
    const Clock::time_point now = Clock::now();
    for (Direction& direction : directions) SendDue(direction, now);
  }
}
