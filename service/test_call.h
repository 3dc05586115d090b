// One call of the test service: an incoming call to a test number, a pending call-back, or the
// call-back itself. It owns its SIP session and its media, and charges its account when it ends.
#pragma once

#include <re.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "call_media.h"
#include "test_numbers.h"

namespace tellaro::service {

class SipService;
struct Account;

class TestCall {
 public:
  // Answers an INVITE to a test number; the call, if one results, is handed to the service.
  static void Answer(SipService& service, const struct sip_msg* msg, const Account& caller, TestNumber kind);

  ~TestCall();
  TestCall(const TestCall&) = delete;
  TestCall& operator=(const TestCall&) = delete;

  // Ends the call's accounting (charging a connected call) and hands it back to the service.
  void Finish(const char* why);

 private:
  TestCall(SipService& service, std::string account, TestNumber kind);

  static int OnOffer(struct mbuf** descp, const struct sip_msg* msg, void* arg);
  static int OnAnswer(const struct sip_msg* msg, void* arg);
  static void OnProgress(const struct sip_msg* msg, void* arg);
  static void OnEstablished(const struct sip_msg* msg, void* arg);
  static void OnClose(int err, const struct sip_msg* msg, void* arg);
  static void OnTimer(void* arg);
  static void OnMediaWatch(void* arg);

  void PlaceCallBack();
  void StartAnnouncementThenAnswer();
  // Nothing when the offer names no format the call can use.
  std::optional<std::string> AnswerFor(const struct sip_msg* msg);

  SipService& service_;
  std::string account_;
  TestNumber kind_;
  bool outgoing_ = false;
  struct sipsess* session_ = nullptr;
  std::unique_ptr<CallMedia> media_;
  std::string local_description_;
  int announce_payload_type_ = -1;
  struct tmr timer_ {};
  struct tmr media_watch_ {};  // runs while the call is connected
  std::optional<std::chrono::steady_clock::time_point> connected_at_;
  // Set when the phone fell silent: the call is charged up to then.
  std::optional<std::chrono::steady_clock::time_point> charged_until_;
  bool finished_ = false;
};

}  // namespace tellaro::service
