// The network lab itself: datagrams across its links, bad links, a home
// router's NAT and the registrar redirect, with plain UDP sockets in its hosts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/home_nat.h"
#include "support/impairment_link.h"
#include "support/network_host.h"
#include "support/registrar_redirect.h"
#include "support/veth_link.h"
#include "tellaro/service_config.h"
#include "tests/service/service_process.h"

namespace tellaro::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds an IPv4 socket address in network byte order: port 5070 goes through htons, and the
// dotted text goes through inet_pton into sin_addr. The zero-initialised struct leaves the other
// fields empty.
sockaddr_in Address(const std::string& ip, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
  return address;
}

// A UDP socket of `host`, bound to `ip` and a port of the system's choice.
class Socket {
 public:
  // The socket is made inside host.Run, on a thread that has joined the host's namespace. A socket
  // belongs to the namespace it was created in, so it stays on the host's network after that
  // thread ends and can be used from any thread of the test.
  Socket(NetworkHost& host, const std::string& ip = "0.0.0.0") {
    host.Run([&] {
      // SOCK_CLOEXEC keeps the descriptor out of programs that the host later spawns.
      fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      // Room for a whole stream, so that only the link loses datagrams.
      const int buffer = 4 << 20;
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
      // Port 0 lets the kernel pick a free port, which getsockname then reads back.
      sockaddr_in address = Address(ip, 0);
      socklen_t length = sizeof address;
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // port_ stays 0 when bind or getsockname fails, and the caller never sees why.
        port_ = ntohs(address.sin_port);
      }
    });
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  std::uint16_t port() const { return port_; }

  // 0 or the errno of the failed send.
  int SendTo(const std::string& ip, std::uint16_t port, const std::string& data) const {
    const sockaddr_in to = Address(ip, port);
    // errno is read straight after sendto fails, before any other call can overwrite it. The test
    // then compares it against values such as ENETUNREACH.
    return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 ? errno
                                                                                                             : 0;
  }
  int SendTo(const sockaddr_in& to, const std::string& data) const {
    return SendTo(Text(to), ntohs(to.sin_port), data);
  }

  struct Datagram {
    std::string data;
    sockaddr_in from;
  };
  // Waits up to `wait` for one datagram with poll and then reads it. A timeout, a poll error or a
  // failed recvfrom all give nullopt.
  std::optional<Datagram> Receive(std::chrono::milliseconds wait) const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
    // A UDP datagram longer than 2048 bytes is cut to 2048 by recvfrom, and the rest is lost.
    char buffer[2048];
    Datagram datagram{};
    socklen_t length = sizeof datagram.from;
    const ssize_t size =
        ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&datagram.from), &length);
    if (size < 0) return std::nullopt;
    datagram.data.assign(buffer, static_cast<std::size_t>(size));
    return datagram;
  }

  // Gives the dotted IPv4 text of the address only; the port is ignored.
  static std::string Text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class NetworkLabTest : public ::testing::Test {
 protected:
  // Every test of the fixture is skipped, with the reason, where the lab cannot run.
  void SetUp() override { TELLARO_SKIP_WITHOUT_NETWORK_LAB(); }
};

// Sends `count` numbered datagrams from `from` to `to` every `gap`, and
// returns what arrived: the numbers in arrival order with each one's transit time.
struct Arrival {
  int number;
  Clock::duration transit;
};
// The sender runs on its own thread so that it keeps its pace while the calling thread receives.
// `sent` is written only by that thread and read only after join. Each payload is its sequence
// number, and that number indexes `sent`.
std::vector<Arrival> Stream(const Socket& from, const Socket& to, const std::string& to_ip, int count,
                            std::chrono::milliseconds gap) {
  std::vector<Clock::time_point> sent(count);
  std::atomic<bool> done = false;
  std::thread sender([&] {
    for (int i = 0; i < count; ++i) {
      sent[i] = Clock::now();
      from.SendTo(to_ip, to.port(), std::to_string(i));
      std::this_thread::sleep_for(gap);
    }
    done = true;
  });
  std::vector<std::pair<int, Clock::time_point>> received;
  // Until the sender is done and the link has had time to deliver the rest.
  while (true) {
    // `done` is read before the 300 ms receive. The loop therefore stops only after a whole empty
    // wait that began after the last send, which gives delayed datagrams time to arrive.
    const bool sender_done = done;
    const auto datagram = to.Receive(300ms);
    if (datagram) {
      received.emplace_back(std::stoi(datagram->data), Clock::now());
    } else if (sender_done) {
      break;
    }
  }
  sender.join();
  std::vector<Arrival> arrivals;
  // Transit is the arrival time minus the send time of the same number. For example, sent at 10 ms
  // and received at 52 ms gives 42 ms.
  for (const auto& [number, at] : received) arrivals.push_back({number, at - sent[number]});
  return arrivals;
}

// Takes its argument by value because nth_element reorders it. The result is the upper middle
// element, so 200 arrivals give the one at index 100. The vector must not be empty.
Clock::duration MedianTransit(std::vector<Arrival> arrivals) {
  std::nth_element(arrivals.begin(), arrivals.begin() + arrivals.size() / 2, arrivals.end(),
                   [](const Arrival& x, const Arrival& y) { return x.transit < y.transit; });
  return arrivals[arrivals.size() / 2].transit;
}

TEST_F(NetworkLabTest, RandomLossHasItsRateAndTheSameSeedLosesTheSamePackets) {
  NetworkHost a;
  NetworkHost b;
  ImpairmentLink first(a, "10.1.0.1/24", b, "10.1.0.2/24", 42);
  ImpairmentLink second(a, "10.2.0.1/24", b, "10.2.0.2/24", 42);
  ASSERT_TRUE(first.made());
  ASSERT_TRUE(second.made());
  Impairment loss;
  loss.loss = 0.1;
  ASSERT_TRUE(first.Set(Flow::kAToB, loss));
  ASSERT_TRUE(second.Set(Flow::kAToB, loss));
  Socket sender(a);
  Socket first_receiver(b, "10.1.0.2");
  Socket second_receiver(b, "10.2.0.2");

  constexpr int kCount = 2000;
  std::set<int> arrived[2];
  int index = 0;
  // The two streams run one after the other, over the first link and then over the second.
  for (const auto& [receiver, ip] : {std::pair{&first_receiver, "10.1.0.2"}, std::pair{&second_receiver, "10.2.0.2"}}) {
    for (const Arrival& arrival : Stream(sender, *receiver, ip, kCount, 1ms)) arrived[index].insert(arrival.number);
    ++index;
  }
  const double loss_rate = 1 - static_cast<double>(arrived[0].size()) / kCount;
  EXPECT_NEAR(loss_rate, 0.1, 0.025);
  EXPECT_EQ(arrived[0], arrived[1]);
  const std::optional<ImpairmentLink::Counts> counts = first.Count(Flow::kAToB);
  ASSERT_TRUE(counts);
  // The link's own counters for A to B must have seen all 2000 datagrams. Its drops must equal the
  // numbers that never arrived.
  EXPECT_EQ(counts->received, static_cast<std::uint64_t>(kCount));
  EXPECT_EQ(counts->dropped, static_cast<std::uint64_t>(kCount) - arrived[0].size());
  // The other way stays clean.
  EXPECT_EQ(first.Count(Flow::kBToA)->dropped, 0u);
}

TEST_F(NetworkLabTest, JitterDelaysAndReordersUntilTheLinkIsCalmAgain) {
  NetworkHost a;
  NetworkHost b;
  ImpairmentLink link(a, "10.1.0.1/24", b, "10.1.0.2/24");
  ASSERT_TRUE(link.made());
  Impairment jitter;
  jitter.delay = 40ms;
  jitter.jitter = 20ms;
  ASSERT_TRUE(link.Set(Flow::kAToB, jitter));
  Socket sender(a);
  Socket receiver(b);

  // Counts adjacent pairs where a higher number arrived before a lower one.
  const auto out_of_order = [](const std::vector<Arrival>& arrivals) {
    int swapped = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) swapped += arrivals[i].number < arrivals[i - 1].number;
    return swapped;
  };
  const std::vector<Arrival> jittered = Stream(sender, receiver, "10.1.0.2", 200, 10ms);
  ASSERT_EQ(jittered.size(), 200u);
  EXPECT_GT(out_of_order(jittered), 10);
  // The relay never lets a packet go early; a busy machine may let it go late.
  for (const Arrival& arrival : jittered) EXPECT_GE(arrival.transit, 20ms);
  // With a 40 ms delay and 20 ms jitter, the median must sit near 40 ms.
  EXPECT_GT(MedianTransit(jittered), 30ms);
  EXPECT_LT(MedianTransit(jittered), 55ms);

  // An empty Impairment turns the impairment off, after which nothing may be reordered or delayed
  // beyond 15 ms.
  ASSERT_TRUE(link.Set(Flow::kAToB, Impairment{}));
  const std::vector<Arrival> calm = Stream(sender, receiver, "10.1.0.2", 100, 10ms);
  ASSERT_EQ(calm.size(), 100u);
  EXPECT_EQ(out_of_order(calm), 0);
  EXPECT_LT(MedianTransit(calm), 15ms);
}

TEST_F(NetworkLabTest, AnOutageDropsEverythingForItsLength) {
  NetworkHost a;
  NetworkHost b;
  ImpairmentLink link(a, "10.1.0.1/24", b, "10.1.0.2/24");
  ASSERT_TRUE(link.made());
  Socket sender(a);
  Socket receiver(b);
  // The outage starts before the stream. Datagrams sent in its first 600 ms (about numbers 0 to
  // 29) are lost. The 25 to 32 window allows for set-up time and scheduling.
  ASSERT_TRUE(link.Outage(Flow::kBoth, 600ms));
  const Clock::time_point start = Clock::now();
  // 20 ms apart for a second: the first 600 ms are lost, the rest arrive.
  const std::vector<Arrival> arrivals = Stream(sender, receiver, "10.1.0.2", 50, 20ms);
  ASSERT_FALSE(arrivals.empty());
  const int first = arrivals.front().number;
  EXPECT_GE(first, 25);
  EXPECT_LE(first, 32);
  // After the first arrival, every later datagram must come through. For example, a first arrival
  // of 30 means 20 arrivals.
  EXPECT_EQ(arrivals.size(), static_cast<std::size_t>(50 - first));
  // 50 sends 20 ms apart take at least one second.
  EXPECT_GE(Clock::now() - start, 1s);
}

TEST_F(NetworkLabTest, APulledCableMakesSendingFailUntilItIsBackAndAnAddressCanMove) {
  NetworkHost phone;
  NetworkHost server;
  VethLink cable(phone, "198.51.100.2/24", server, "198.51.100.1/24");
  ASSERT_TRUE(cable.made());
  ASSERT_TRUE(cable.DefaultRoute(LinkSide::kA));
  Socket sender(phone);
  Socket receiver(server);
  // Beyond the server too, as on the internet: through the default route.
  ASSERT_TRUE(server.Ip({"address", "add", "203.0.113.9/32", "dev", "lo"}));

  for (const char* to : {"198.51.100.1", "203.0.113.9"}) {
    ASSERT_EQ(sender.SendTo(to, receiver.port(), "before"), 0) << to;
    ASSERT_TRUE(receiver.Receive(2s)) << to;
  }
  // With side A down, the test expects sendto to fail at once with ENETUNREACH, both on the link
  // and through the default route.
  ASSERT_TRUE(cable.Down(LinkSide::kA));
  for (const char* to : {"198.51.100.1", "203.0.113.9"}) {
    EXPECT_EQ(sender.SendTo(to, receiver.port(), "down"), ENETUNREACH) << to;
  }
  ASSERT_TRUE(cable.Up(LinkSide::kA));
  for (const char* to : {"198.51.100.1", "203.0.113.9"}) {
    ASSERT_EQ(sender.SendTo(to, receiver.port(), "up"), 0) << to;
    const auto datagram = receiver.Receive(2s);
    ASSERT_TRUE(datagram) << to;
    EXPECT_EQ(datagram->data, "up");
  }

  ASSERT_TRUE(cable.ChangeAddress(LinkSide::kA, "198.51.100.7/24"));
  EXPECT_EQ(cable.Address(LinkSide::kA), "198.51.100.7");
  ASSERT_EQ(sender.SendTo("203.0.113.9", receiver.port(), "moved"), 0);
  const auto moved = receiver.Receive(2s);
  ASSERT_TRUE(moved);
  EXPECT_EQ(Socket::Text(moved->from), "198.51.100.7");
}

// The router forgets UDP bindings after 5 s. For 8 s only `kept` sends, every 2 s or so, while
// `quiet` stays silent. Afterwards the server calls both public mappings, and only the kept one
// still leads home.
TEST_F(NetworkLabTest, TheHomeRouterForgetsAQuietBindingButKeepsOneKeptAlive) {
  HomeNat nat;
  ASSERT_TRUE(nat.made());
  ASSERT_TRUE(nat.SetUdpTimeout(5s));
  Socket server(nat.internet_);
  Socket kept(nat.home_);
  Socket quiet(nat.home_);

  // Each home socket makes its binding; the server sees the router's public address.
  sockaddr_in mapped[2];
  int index = 0;
  for (const Socket* home : {&kept, &quiet}) {
    ASSERT_EQ(home->SendTo(nat.InternetAddress(), server.port(), "hello"), 0);
    const auto hello = server.Receive(2s);
    ASSERT_TRUE(hello);
    EXPECT_EQ(Socket::Text(hello->from), nat.PublicAddress());
    // mapped[0] belongs to `kept` and mapped[1] to `quiet`, in the order of the loop.
    mapped[index++] = hello->from;
    ASSERT_EQ(server.SendTo(hello->from, "welcome"), 0);
    ASSERT_TRUE(home->Receive(2s));
  }

  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < 8s) {
    ASSERT_EQ(kept.SendTo(nat.InternetAddress(), server.port(), "keep-alive"), 0);
    ASSERT_TRUE(server.Receive(2s));
    // The 2 s pause plus the receive time stays under the 5 s timeout, so the kept binding never
    // lapses.
    std::this_thread::sleep_for(2s);
  }
  ASSERT_EQ(server.SendTo(mapped[0], "call"), 0);
  ASSERT_EQ(server.SendTo(mapped[1], "call"), 0);
  const auto to_kept = kept.Receive(2s);
  ASSERT_TRUE(to_kept);
  EXPECT_EQ(to_kept->data, "call");
  EXPECT_FALSE(quiet.Receive(2s));
}

TEST_F(NetworkLabTest, TheRegistrarRedirectReachesTheServiceAndItsRequestsComeBackFromTheRegistrar) {
  NetworkHost phone;
  NetworkHost service;
  VethLink cable(phone, "198.51.100.2/24", service, "198.51.100.1/24");
  ASSERT_TRUE(cable.made());
  Socket registrar(service, "198.51.100.1");
  ASSERT_TRUE(RedirectUdp(phone, "127.0.0.1", 5070, "198.51.100.1", registrar.port()));
  Socket sip(phone);

  ASSERT_EQ(sip.SendTo("127.0.0.1", 5070, "REGISTER"), 0);
  const auto request = registrar.Receive(2s);
  ASSERT_TRUE(request);
  EXPECT_EQ(Socket::Text(request->from), "198.51.100.2");
  // The answer, and a request of the service's own a little later from the same port.
  for (const char* message : {"200 OK", "INVITE"}) {
    ASSERT_EQ(registrar.SendTo(request->from, message), 0);
    const auto datagram = sip.Receive(2s);
    ASSERT_TRUE(datagram) << message;
    EXPECT_EQ(datagram->data, message);
    EXPECT_EQ(Socket::Text(datagram->from), "127.0.0.1");
    EXPECT_EQ(ntohs(datagram->from.sin_port), 5070);
    // The gap before "INVITE" checks that the mapping still carries a message the service sends
    // later, not only an immediate answer.
    std::this_thread::sleep_for(300ms);
  }
}

TEST_F(NetworkLabTest, ThePhonesHostReachesTheServiceInAnotherHostAtTheRegistrarAddress) {
  NetworkHost phone;
  NetworkHost service_host;
  VethLink cable(phone, "198.51.100.2/24", service_host, "198.51.100.1/24");
  ASSERT_TRUE(cable.made());
  service::testing::ServiceProcess service;
  // The service process is started inside service_host's namespace through its descriptor and
  // bound to the cable address there.
  ASSERT_TRUE(service.start({"--bind", "198.51.100.1", "--allow-non-loopback"}, service_host.network_fd()))
      << service.log();
  ASSERT_TRUE(RedirectRegistrar(phone, "198.51.100.1", service.port()));
  Socket sip(phone);

  const std::string registrar = std::string(service::kRegistrarHost) + ":" + std::to_string(service::kRegistrarPort);
  const std::string via = "SIP/2.0/UDP 127.0.0.1:" + std::to_string(sip.port()) + ";branch=z9hG4bK-lab-1";
  ASSERT_EQ(sip.SendTo(service::kRegistrarHost, service::kRegistrarPort,
                       "OPTIONS sip:queryaccount@" + registrar + " SIP/2.0\r\nVia: " + via + "\r\nFrom: <sip:2001@" +
                           registrar + ">;tag=lab\r\nTo: <sip:queryaccount@" + registrar +
                           ">\r\nCall-ID: lab-1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n"),
            0);
  const auto answer = sip.Receive(5s);
  ASSERT_TRUE(answer) << service.log();
  // rfind at position 0 checks that the answer starts with "SIP/2.0 ", that is, that it is a SIP
  // response.
  EXPECT_EQ(answer->data.rfind("SIP/2.0 ", 0), 0u) << answer->data;
  EXPECT_EQ(Socket::Text(answer->from), service::kRegistrarHost);
  EXPECT_EQ(ntohs(answer->from.sin_port), service::kRegistrarPort);
}

// Inside the block, the test builds links from its own namespace to a host, an nft table and a
// spawned sleep. Once the block ends, the host's namespace file, the process and both kinds of
// link must all be gone from the test's namespace.
TEST_F(NetworkLabTest, NothingIsLeftBehind) {
  std::string host_namespace;
  pid_t sleeper = -1;
  {
    NetworkHost here{NetworkHost::Here{}};
    NetworkHost host;
    ASSERT_TRUE(host.ok());
    host_namespace = host.NamespacePath();
    ImpairmentLink link(here, "10.9.0.1/24", host, "10.9.0.2/24");
    ASSERT_TRUE(link.made());
    VethLink cable(here, "10.8.0.1/24", host, "10.8.0.2/24");
    ASSERT_TRUE(cable.made());
    ASSERT_TRUE(host.Nft("table ip leftover {\n  chain c { type filter hook output priority 0; }\n}\n"));
    sleeper = host.Spawn("sleep", {"600"}, "/dev/null", "/dev/null");
    ASSERT_GT(sleeper, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(host_namespace));
  // kill with signal 0 only tests whether the process still exists. It fails once the host has
  // ended the sleep.
  EXPECT_NE(::kill(sleeper, 0), 0);
  NetworkHost here{NetworkHost::Here{}};
  std::string links;
  ASSERT_TRUE(here.Ip({"-o", "link", "show"}, &links));
  EXPECT_EQ(links.find("imp"), std::string::npos) << links;
  EXPECT_EQ(links.find("veth"), std::string::npos) << links;
}

}  // namespace
}  // namespace tellaro::testing
