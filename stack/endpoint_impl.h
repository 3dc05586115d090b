// Internal state of an Endpoint. Everything here is touched only on the
// stack's thread or under libre's lock (LoopLock).
#pragma once

#include <re.h>

#include <condition_variable>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stack/audio_stream.h"
#include "stack/endpoint.h"
#include "stack/event_loop.h"
#include "stack/network_watch.h"
#include "stack/socket_hook.h"
#include "stack/stun_mapping.h"

namespace tellaro::stack {

// "192.0.2.1", or with the port "192.0.2.1:5060" ("[2001:db8::1]:5060").
std::string FormatAddress(const sa& address, bool with_port = false);

struct Credentials {
  std::string user;
  std::string password;
};

// What a registration authenticates with, in libre's reference-counted
// memory: a deleted account's registration lives on inside libre until its
// last request (the un-REGISTER, or a refresh in flight) is answered, and
// may still have to authenticate then.
struct RegistrationAuth {
  Credentials credentials;
  // A challenge has been answered since the registrar's last final answer.
  bool challenge_answered = false;
};

struct Account {
  Endpoint::Impl* owner = nullptr;
  AccountId id = kInvalidId;
  AccountConfig config;
  std::string contact_user;
  std::shared_ptr<const Credentials> credentials;
  sipreg* reg = nullptr;              // null while the network refused its first request
  RegistrationAuth* auth = nullptr;  // held by `reg`, valid while it is set
  int last_code = 0;
  std::string last_text;
  bool registered = false;
  // Where registration answers came from: the only peer that may start a call.
  sa registrar_address{};
  bool registrar_answered = false;
  tmr keepalive{};
  bool keepalive_pending = false;  // an OPTIONS is under way
  // Tells this account from a later one in the same slot, whose id is the same.
  std::uint64_t serial = 0;
};

struct Call {
  Endpoint::Impl* owner = nullptr;
  CallId id = kInvalidId;
  AccountId account = kInvalidId;
  bool outgoing = false;
  std::shared_ptr<const Credentials> credentials;
  std::string contact_user;
  std::string local_uri;
  std::string remote_uri;
  std::string call_id;
  sipsess* sess = nullptr;
  const sip_msg* invite = nullptr;  // incoming INVITE until it is accepted
  sip_strans* st = nullptr;         // its server transaction (100 sent) until then
  bool announced = false;           // dialog hook has seen the Call-ID
  bool sdp_offered_by_remote = false;
  sdp_session* sdp = nullptr;
  std::shared_ptr<AudioStream> audio;
  // With a STUN server: the questions for the media's public addresses, and
  // what waits for their answers (sending the INVITE, or the answer with SDP).
  std::unique_ptr<StunMapping> rtp_mapping;
  std::unique_ptr<StunMapping> rtcp_mapping;
  std::optional<sa> public_rtp;
  std::optional<sa> public_rtcp;
  std::function<void()> after_mapping;
  CallState state = CallState::kNull;
  int last_code = 0;
  std::string last_text;
  std::uint64_t confirmed_at_ms = 0;
  unsigned frozen_duration_s = 0;
  bool ended_for_silence = false;
  tmr media_watch{};  // runs while the call is confirmed
  MediaState media_state = MediaState::kNone;
  void* user_data = nullptr;
  struct Snapshot {
    CallState state;
    int code;
    std::string text;
  };
  std::optional<Snapshot> reported;  // set while the state callback runs
};

struct PendingRequest {
  std::weak_ptr<Endpoint::Impl> owner;
  std::function<void(const RequestResult&)> on_complete;
  std::string contact_user;
  sip_dialog* dialog = nullptr;
  struct sip_request* request = nullptr;
};

class Endpoint::Impl : public std::enable_shared_from_this<Endpoint::Impl> {
 public:
  Impl(Log& log, CodecRegistry& codecs) : log_(log), codecs_(codecs) {}
  ~Impl();

  Status Init(const EndpointConfig& config);
  Status AddUdpTransport(std::uint16_t port, std::uint16_t* bound_port);
  // With a STUN server: asks it how the outside sees the SIP port and waits
  // for the answer. Called without the loop lock, which the answer needs.
  Status LearnPublicSipAddress();
  Status CheckMediaPorts(std::uint16_t port) const { return AudioStream::CheckPorts(local_address_, port); }
  void Destroy();
  void SetSipHooks(DatagramHooks hooks);
  void SetMediaHooks(MediaHooks hooks);

  Status AddAccount(const AccountConfig& config, AccountId* id);
  Status DeleteAccount(AccountId id);
  Status GetAccountInfo(AccountId id, AccountInfo* info);

  Status MakeCall(AccountId account, const std::string& uri, void* user_data, CallId* id);
  Status AnswerCall(CallId id, int code);
  Status HangupCall(CallId id);
  Status ChangeHold(CallId id, bool hold);
  Status DialDtmf(CallId id, const std::string& digits);
  Status GetCallInfo(CallId id, CallInfo* info);
  Status GetCallReceiveStats(CallId id, ReceiveStats* stats);
  Status SetCallUserData(CallId id, void* user_data);
  std::shared_ptr<MediaPort> CallAudio(CallId id);
  std::string TakeReceivedDtmf(CallId id);

  Status SendRequest(AccountId account, const std::string& method, const std::string& target_uri,
                     std::function<void(const RequestResult&)> on_complete);

  EventLoop* loop() { return loop_.get(); }
  std::uint16_t media_port_start = 0;
  std::uint16_t sip_port = 0;

  // Handlers shared by the pieces in separate files.
  static int AuthHandler(char** user, char** password, const char* realm, void* arg);
  static int RegistrationAuthHandler(char** user, char** password, const char* realm, void* arg);
  static void OnRegResponse(int err, const sip_msg* msg, void* arg);
  static void OnIncomingInvite(const sip_msg* msg, void* arg);
  static bool OnInDialogInvite(const sip_msg* msg, void* arg);
  static void OnInviteCancelled(void* arg);
  static bool OnOtherRequest(const sip_msg* msg, void* arg);
  static void OnRequestResponse(int err, const sip_msg* msg, void* arg);
  static int OnContactPrint(enum sip_transp tp, const sa* src, const sa* dst, mbuf* mb, void* arg);
  static int OnOffer(mbuf** desc, const sip_msg* msg, void* arg);
  static int OnAnswer(const sip_msg* msg, void* arg);
  static void OnProgress(const sip_msg* msg, void* arg);
  static void OnEstablished(const sip_msg* msg, void* arg);
  static void OnClose(int err, const sip_msg* msg, void* arg);
  static void OnTrace(bool tx, enum sip_transp tp, const sa* src, const sa* dst, const std::uint8_t* pkt,
                      std::size_t len, void* arg);
  static void OnSipExit(void* arg);
  static void OnMediaWatch(void* arg);
  static void OnKeepAlive(void* arg);

 private:
  void ObserveOutgoing(const std::uint8_t* data, std::size_t size);
  Status BindSipTransport(const sa& address, std::uint16_t port);
  // After the kernel announced a change: a new local address re-binds the
  // transport and registers every account again there; otherwise accounts
  // whose registration failed try again at once.
  void FollowNetwork();
  Account* FindAccount(AccountId id);
  // Sends the account's REGISTER (again); a network that refuses it leaves
  // the account unregistered with a 503, to be tried again.
  void StartRegistration(Account& account);
  void ScheduleKeepAlive(Account& account, std::uint64_t delay_ms);
  // libre writes the transport's own address into every Contact; behind a
  // NAT the one a STUN server saw goes there instead.
  void RewriteContact(std::vector<std::uint8_t>& datagram) const;
  // After a move: with a STUN server, learns the new public address first.
  void RegisterAfterMove();
  Status SendAccountRequest(const Account& account, const std::string& method, const std::string& target_uri,
                            std::function<void(const RequestResult&)> on_complete);
  std::shared_ptr<Call> FindCall(CallId id);
  Status CreateMedia(Call& call);
  bool MappingMedia(const Call& call) const { return call.rtp_mapping || call.rtcp_mapping; }
  // Asks the STUN server for the public addresses of the call's RTP and RTCP.
  void MapMedia(const std::shared_ptr<Call>& call);
  void OnMediaMapped(Call& call);
  Status SendInvite(Call& call, const std::string& uri);
  void RefreshMedia(Call& call);
  void SetState(Call& call, CallState state);
  void Terminate(Call& call, int code, const std::string& text);
  void NotifyRegState(AccountId id);
  void NotifyIncoming(AccountId account, CallId id);
  void NotifyIncomingRefused(AccountId account, const std::string& remote_uri, int code);
  void NotifyCallState(const std::shared_ptr<Call>& call, bool final = false);
  void NotifyMediaState(CallId id);
  // False (and 403 sent) for a request outside a dialog from anyone but the registrar.
  bool AdmitRequest(const sip_msg* msg);
  // Answers 420 to a request needing an extension; true when it did.
  bool RefusedForExtensions(const sip_msg* msg, const char* what);
  // Calls not yet disconnected; `incoming` counts the spare incoming ones too.
  bool CallLimitReached(bool incoming) const;
  CallId NewCallId();
  void ReleaseIncomingTransaction(Call& call);

  Log& log_;
  CodecRegistry& codecs_;
  std::shared_ptr<EventLoop> loop_;
  EndpointConfig config_;
  sa local_address_{};
  dnsc* dns_ = nullptr;
  struct sip* sip_ = nullptr;
  sipsess_sock* sess_sock_ = nullptr;
  sip_lsnr* listener_ = nullptr;
  sip_lsnr* reinvite_check_ = nullptr;
  SocketHook sip_hook_;
  std::unique_ptr<NetworkWatch> network_watch_;
  std::unique_ptr<StunClient> stun_;
  std::unique_ptr<StunMapping> sip_mapping_;
  // The SIP port as the STUN server saw it; unset without STUN or an answer.
  std::optional<sa> public_sip_address_;
  // libre's clock when the SIP port last sent anything.
  std::uint64_t last_sip_send_ms_ = 0;
  std::shared_ptr<const MediaHooks> media_hooks_;
  std::vector<std::unique_ptr<Account>> accounts_;
  // Calls until their DISCONNECTED event has been handled.
  std::vector<std::shared_ptr<Call>> calls_;
  CallId next_call_id_ = 0;
  std::uint64_t next_account_serial_ = 0;
  std::vector<PendingRequest*> requests_;
  std::shared_ptr<Call> awaiting_first_send_;
  bool started_ = false;
  bool destroyed_ = false;
  std::mutex exit_mutex_;
  std::condition_variable exit_cv_;
  bool sip_exited_ = false;

  friend struct RequestAccess;
};

}  // namespace tellaro::stack
