// The phone behind the gateway, with kamailio behind that as registrar and record-routing
// proxy, calls and is called by user agents registered at kamailio directly: baresip, and
// sipp whose descriptions name static payload types without rtpmap. A tone sent from each
// side must be heard on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "baresip_process.h"
#include "kamailio_process.h"
#include "service_process.h"
#include "stack/audio_probe.h"
#include "stack/rtp_peer.h"
#include "stack/stack_harness.h"
#include "support/wav_file.h"
#include "wire/wire_phone.h"

namespace tellaro::service::testing {
namespace {

using stack::test::Event;
using stack::test::Sipp;
using stack::test::UnusedUdpPort;
using wire::test::WirePhone;

constexpr const char* kPassword = "gateway-secret";
constexpr double kPhoneTone = 700.0;
constexpr double kFarTone = 1200.0;
// Both sides send at 8000 or more: a quarter of that is far above anything a broken path gives.
constexpr double kHeard = 2000.0;

// The other user agent, registered at kamailio as user().
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  virtual std::string user() const = 0;
  // Registers and waits to be called.
  virtual bool StartAnswering() = 0;
  // Calls `user` at kamailio.
  virtual bool StartCalling(const std::string& user) = 0;
  // Once the phone has hung up: the loudest `freq` level in what this side heard, or -1 when
  // it did not see the call through.
  virtual double Finish(double freq) = 0;
  virtual std::string Log() const = 0;
};

class BaresipFarEnd final : public FarEnd {
 public:
  explicit BaresipFarEnd(const KamailioProcess& kamailio)
      : kamailio_(kamailio), baresip_(user(), kamailio.address(), static_cast<int>(kFarTone)) {}

  std::string user() const override { return "2002"; }
  bool StartAnswering() override { return baresip_.start() && kamailio_.wait_for_registration(user()); }
  bool StartCalling(const std::string& user) override {
    return baresip_.start("sip:" + user + "@" + kamailio_.address());
  }
  double Finish(double freq) override {
    if (baresip_.stop() != 0) {
      return -1.0;
    }
    const auto heard = tellaro::testing::ReadWav(baresip_.recording());
    if (!heard.ok || heard.channels != 1) {
      return -1.0;
    }
    const auto rate = static_cast<unsigned>(heard.rate);
    return stack::test::LoudestTone(heard.samples, freq, rate, rate / 5, rate / 10);
  }
  std::string Log() const override { return baresip_.log(); }

 private:
  const KamailioProcess& kamailio_;
  BaresipProcess baresip_;
};

// sipp speaks SIP; its descriptions list PCMU and PCMA by number only and point at an RTP
// socket of the test that sends a PCMU tone.
class SippFarEnd final : public FarEnd {
 public:
  explicit SippFarEnd(const KamailioProcess& kamailio) : kamailio_(kamailio) { rtp_.SendPcmuTone(0, kFarTone); }

  std::string user() const override { return "2003"; }
  bool StartAnswering() override {
    const std::uint16_t port = UnusedUdpPort();
    Sipp registration("register_contact.xml", UnusedUdpPort(),
                      {"-key", "user", user(), "-key", "contact_port", std::to_string(port)}, kamailio_.address());
    if (!registration.Succeeded()) {
      return false;
    }
    sipp_.emplace("uas_answer_routed_until_bye.xml", port, std::vector<std::string>{"-key", "media", Media({0})});
    return true;
  }
  bool StartCalling(const std::string& user) override {
    sipp_.emplace("uac_offer_routed_until_bye.xml", UnusedUdpPort(),
                  std::vector<std::string>{"-key", "user", user, "-key", "media", Media({0, 8})}, kamailio_.address());
    return true;
  }
  double Finish(double freq) override {
    if (!sipp_ || !sipp_->Succeeded()) {
      return -1.0;
    }
    return stack::test::LoudestTone(rtp_.HeardG711(), freq, 8000, 1600, 800);
  }
  std::string Log() const override {
    return "sipp received " + std::to_string(rtp_.Received().size()) + " RTP packets";
  }

 private:
  std::string Media(const std::vector<int>& formats) const {
    std::string text = "m=audio " + std::to_string(rtp_.port()) + " RTP/AVP";
    for (int pt : formats) {
      text += " " + std::to_string(pt);
    }
    return text;
  }

  const KamailioProcess& kamailio_;
  stack::test::RtpPeer rtp_;
  std::optional<Sipp> sipp_;
};

enum class Peer { kBaresip, kSippWithoutRtpmap };

struct Case {
  const char* name;
  Peer peer;
  bool phone_calls;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"PhoneCallsBaresip", Peer::kBaresip, true},
    {"BaresipCallsPhone", Peer::kBaresip, false},
    {"PhoneCallsSippWithoutRtpmap", Peer::kSippWithoutRtpmap, true},
    {"SippWithoutRtpmapCallsPhone", Peer::kSippWithoutRtpmap, false},
};

class PhoneBehindGatewayAndKamailio : public ::testing::TestWithParam<Case> {};

TEST_P(PhoneBehindGatewayAndKamailio, ToneIsHeardBothWays) {
  const Case& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  KamailioProcess kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  ServiceProcess gateway;
  ASSERT_EQ(gateway.add_account("1001", kPassword, "5"), 0);
  ASSERT_TRUE(gateway.start({"--gateway", kamailio.address()})) << gateway.log();

  WirePhone phone("1001", kPassword);
  phone.endpoint.SetOnIncoming([&phone](stack::CallId id) {
    phone.endpoint->AnswerCall(id, 180);
    phone.endpoint->AnswerCall(id, 200);
  });
  const stack::AccountId account = phone.AddAccount("1001", kPassword, gateway.port());
  ASSERT_TRUE(kamailio.wait_for_registration("1001")) << gateway.log() << kamailio.log();

  std::unique_ptr<FarEnd> far;
  if (c.peer == Peer::kBaresip) {
    far = std::make_unique<BaresipFarEnd>(kamailio);
  } else {
    far = std::make_unique<SippFarEnd>(kamailio);
  }
  stack::CallId call = stack::kInvalidId;
  if (c.phone_calls) {
    ASSERT_TRUE(far->StartAnswering()) << far->Log() << kamailio.log();
    ASSERT_TRUE(
        phone.endpoint
            ->MakeCall(account, "sip:" + far->user() + "@127.0.0.1:" + std::to_string(gateway.port()), nullptr, &call)
            .ok());
  } else {
    ASSERT_TRUE(far->StartCalling("1001")) << far->Log();
  }
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kConfirmed))
      << far->Log() << gateway.log() << kamailio.log();
  if (!c.phone_calls) {
    for (const auto& e : phone.endpoint.events()) {
      if (e.kind == Event::kIncoming) {
        call = e.id;
      }
    }
  }
  auto audio = phone.endpoint->CallAudio(call);
  ASSERT_TRUE(audio);
  const double phone_heard = stack::test::TalkUntilHeard(*audio, kPhoneTone, kFarTone, kHeard,
                                                         std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                                         std::chrono::milliseconds(1500));
  ASSERT_TRUE(phone.endpoint->HangupCall(call).ok());
  ASSERT_TRUE(phone.endpoint.WaitForCallState(stack::CallState::kDisconnected));
  const double far_heard = far->Finish(kPhoneTone);
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: the phone heard %.0f at %.0f Hz, the far end heard %.0f at %.0f Hz, in %.1f s\n", c.name,
              phone_heard, kFarTone, far_heard, kPhoneTone, took);
  EXPECT_GT(phone_heard, kHeard) << far->Log() << gateway.log();
  EXPECT_GT(far_heard, kHeard) << far->Log() << gateway.log();
}

INSTANTIATE_TEST_SUITE_P(FarEnds, PhoneBehindGatewayAndKamailio, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tellaro::service::testing
