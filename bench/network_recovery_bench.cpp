// How soon the phone is online again after its network came back, as the
// user waits for it: from a cable plugged back in (after the registration
// had failed) and from a new address, until the account is online. The
// engine and the real stack run in a host of the network lab, the test
// service in another, joined by a cable; the window's clock stands still, so
// the window's one-minute watchdog plays no part. Needs root (the lab).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "store/account_row.h"
#include "support/network_host.h"
#include "support/phone_with_service.h"
#include "support/veth_link.h"

namespace {

using namespace tellaro;
using namespace std::chrono_literals;
using tellaro::testing::LinkSide;

constexpr char kServiceAddress[] = "10.20.0.1";
const char* const kPhoneAddresses[] = {"10.20.0.2/24", "10.20.0.3/24"};

class PhoneOnACable : public tellaro::testing::PhoneWithService {
 public:
  PhoneOnACable() {
    if (!tellaro::testing::NetworkLabMissing().empty()) return;
    link_.emplace(phone_host_, kPhoneAddresses[0], service_host_, std::string(kServiceAddress) + "/24");
    inside_.emplace(phone_host_);
    if (!link_->made() || !inside_->ok() || !link_->DefaultRoute(LinkSide::kA)) return;
    tellaro::testing::PhoneSetup setup;
    setup.local_address = "";
    setup.settings_sql = {"update system set log_level=0"};
    // Short registrations: a pulled cable shows at the next refresh, seconds later.
    ok_ = StartServiceAt({kServiceAddress, service_host_.network_fd()}, {"--expires", "4"}) && StartPhone(setup) &&
          RegisterStoredAccount();
  }
  ~PhoneOnACable() override {
    ClosePhone();
    inside_.reset();
  }

  bool ok() const { return ok_; }
  tellaro::testing::VethLink& link() { return *link_; }
  std::string OtherAddress() const { return kPhoneAddresses[1 - address_]; }
  bool MoveTo(const std::string& address) {
    address_ = 1 - address_;
    return link_->ChangeAddress(LinkSide::kA, address);
  }
  // Runs posted work, the window's clock standing still, until `done` holds; false after a minute.
  bool WaitStill(const std::function<bool()>& done) { return WaitFor(done, 60s, 0, 1ms); }

 private:
  tellaro::testing::NetworkHost phone_host_;
  tellaro::testing::NetworkHost service_host_;
  std::optional<tellaro::testing::VethLink> link_;
  std::optional<tellaro::testing::InsideHost> inside_;
  bool ok_ = false;
  int address_ = 0;  // index into kPhoneAddresses
};

// One phone for every benchmark: the stack's thread stays in the network
// namespace it started in, as it does in the phone's own process.
PhoneOnACable* g_phone = nullptr;

void BM_OnlineAfterCableReturns(benchmark::State& state) {
  PhoneOnACable& phone = *g_phone;
  if (!phone.ok()) {
    state.SkipWithError("no phone on the lab's network (root needed)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool pulled = phone.link().Down(LinkSide::kA) && phone.WaitStill([] { return !Account().Online(); });
    // Gone for a while, past the refresh's first retry.
    std::this_thread::sleep_for(5s);
    state.ResumeTiming();
    if (!pulled || !phone.link().Up(LinkSide::kA) || !phone.WaitStill([] { return Account().Online(); })) {
      state.SkipWithError("the phone did not come back online");
      return;
    }
  }
}
BENCHMARK(BM_OnlineAfterCableReturns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OnlineAfterAddressChange(benchmark::State& state) {
  PhoneOnACable& phone = *g_phone;
  if (!phone.ok()) {
    state.SkipWithError("no phone on the lab's network (root needed)");
    return;
  }
  for (auto _ : state) {
    const std::string address = phone.OtherAddress();
    const std::string registered = "registered at sip:2001@" + address.substr(0, address.find('/')) + ":";
    const std::size_t before = phone.ServiceLogCount(registered);
    if (!phone.MoveTo(address) ||
        !phone.WaitStill([&] { return Account().Online() && phone.ServiceLogCount(registered) > before; })) {
      state.SkipWithError("the phone did not register its new address");
      return;
    }
  }
}
BENCHMARK(BM_OnlineAfterAddressChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    PhoneOnACable phone;
    g_phone = &phone;
    benchmark::RunSpecifiedBenchmarks();
    g_phone = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
