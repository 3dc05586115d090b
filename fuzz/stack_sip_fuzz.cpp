// Feeds arbitrary datagrams into a running endpoint's SIP receive path: a
// trigger datagram is sent to the endpoint's socket on loopback, and the
// incoming transport hook (where the wire format is unwrapped in the phone)
// swaps its bytes for the input, which libre then parses and the endpoint
// handles. Incoming calls are refused at once; every outgoing datagram is
// dropped, so nothing leaves the process but the trigger.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "stack/endpoint.h"

namespace {

using tellaro::stack::Endpoint;

class Target {
 public:
  Target() {
    tellaro::stack::Status status;
    endpoint_ = Endpoint::Create(&status);
    tellaro::stack::EndpointConfig config;
    config.local_address = "127.0.0.1";
    config.callbacks.on_incoming_call = [this](tellaro::stack::AccountId, tellaro::stack::CallId id) {
      endpoint_->AnswerCall(id, 486);
    };
    std::uint16_t port = 0;
    if (!endpoint_->Init(config).ok() || !endpoint_->AddUdpTransport(0, &port).ok() || !endpoint_->Start().ok())
      std::abort();
    // An account, so that requests meet a configured identity.
    tellaro::stack::AccountId account = tellaro::stack::kInvalidId;
    endpoint_->AddAccount({"sip:1001@127.0.0.1:9", "sip:127.0.0.1:9", 100, "1001", "s3cret"}, &account);

    tellaro::stack::DatagramHooks hooks;
    hooks.outgoing = [](std::vector<std::uint8_t>&) { return false; };
    hooks.incoming = [this](std::vector<std::uint8_t>& datagram) { return Swap(datagram); };
    endpoint_->SetSipHooks(std::move(hooks));

    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    target_.sin_family = AF_INET;
    target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target_.sin_port = htons(port);
  }

  void Feed(const std::uint8_t* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    pending_.assign(data, data + size);
    has_pending_ = true;
    // A trigger lost on the way is sent again.
    while (has_pending_) {
      const char trigger = 0;
      sendto(socket_, &trigger, 1, 0, reinterpret_cast<const sockaddr*>(&target_), sizeof target_);
      taken_.wait_for(lock, std::chrono::seconds(1), [this] { return !has_pending_; });
    }
    lock.unlock();
    // The stack handles a datagram under its lock: once that is free again,
    // the input has been dealt with.
    Endpoint::Lock handled(endpoint_.get());
  }

 private:
  bool Swap(std::vector<std::uint8_t>& datagram) {
    std::lock_guard lock(mutex_);
    if (!has_pending_) return false;  // a late repeat of a trigger
    datagram.swap(pending_);
    has_pending_ = false;
    taken_.notify_one();
    return true;
  }

  std::unique_ptr<Endpoint> endpoint_;
  int socket_ = -1;
  sockaddr_in target_{};
  std::mutex mutex_;
  std::condition_variable taken_;
  std::vector<std::uint8_t> pending_;
  bool has_pending_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lives for the whole run: the stack's thread keeps running until exit.
  static Target* target = new Target();
  target->Feed(data, size);
  return 0;
}
