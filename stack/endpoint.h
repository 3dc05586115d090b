// The SIP user agent: one endpoint with a UDP transport, accounts that
// register, calls with an audio stream, and out-of-dialog requests.
//
// Every method may be called from any thread; the endpoint takes libre's lock
// itself. Every callback runs on the stack's thread, and may call back into
// the endpoint. Ids are small integers; -1 means none. A call id is never
// reused, so a late event of an ended call cannot be taken for a newer call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stack/codec_registry.h"
#include "stack/datagram_hooks.h"
#include "stack/log.h"
#include "stack/media_port.h"
#include "stack/receive_stats.h"
#include "stack/status.h"

namespace tellaro::stack {

class LoopLock;

using AccountId = int;
using CallId = int;
constexpr int kInvalidId = -1;

// Invite-session states, numbered as the engine stores them.
enum class CallState { kNull = 0, kCalling = 1, kIncoming = 2, kEarly = 3, kConnecting = 4, kConfirmed = 5, kDisconnected = 6 };

enum class MediaState { kNone, kActive, kLocalHold, kRemoteHold, kError };

struct AccountConfig {
  std::string id_uri;         // "sip:user@host:port": From, To and identity
  std::string registrar_uri;  // "sip:host:port"
  unsigned reg_timeout_s = 100;
  std::string auth_user;      // digest user name; the realm is "*" (any)
  std::string password;       // digest secret: never logged
  // While registered and the SIP port has sent nothing for this long, an
  // OPTIONS to the registrar keeps a NAT's binding open (0: never).
  unsigned keepalive_s = 0;
};

struct AccountInfo {
  AccountId id = kInvalidId;
  std::string id_uri;
  int last_status_code = 0;   // last final registration answer (408/503 for transport failures)
  std::string last_status_text;
  bool registered = false;
};

struct CallInfo {
  CallId id = kInvalidId;
  AccountId account = kInvalidId;
  bool outgoing = false;
  std::string remote_uri;     // remote party text: "<sip:12345@host>" or with display name
  std::string call_id;        // SIP Call-ID of the dialog
  CallState state = CallState::kNull;
  int last_status_code = 0;
  std::string last_status_text;
  unsigned connect_duration_s = 0;  // since CONFIRMED, frozen at DISCONNECTED
  // Ended by this side because the far end sent nothing for
  // kMediaSilenceLimitMs; a 408 from the far end leaves it false.
  bool ended_for_silence = false;
  MediaState media_state = MediaState::kNone;
  void* user_data = nullptr;
};

struct RequestResult {
  int status_code = 0;        // final answer, 408 on timeout
  std::string reason;         // reason phrase of the answer
  bool timed_out = false;
  bool answered = false;      // a final answer arrived (false: timeout or transport failure)
};

struct EndpointCallbacks {
  // After every registration attempt's result, refresh and failure.
  std::function<void(AccountId)> on_reg_state;
  // An INVITE was taken as a call (the caller has had 100 Trying); answer it
  // with AnswerCall.
  std::function<void(AccountId, CallId)> on_incoming_call;
  // An INVITE the stack refused itself because its offer names no enabled
  // codec (488): there is no call, only the caller's party text to note.
  std::function<void(AccountId, const std::string& remote_uri, int code)> on_incoming_call_refused;
  std::function<void(CallId)> on_call_state;
  std::function<void(CallId)> on_call_media_state;
  // The Call-ID of every new dialog (a call placed, or an incoming call
  // accepted with a provisional or final 2xx answer), before its first
  // message goes out. An incoming call refused outright creates no dialog.
  std::function<void(const std::string& call_id)> on_dialog_created;
};

// A confirmed call from whose peer neither RTP (telephone events included)
// nor RTCP has arrived for this long is ended with BYE, held or not: a live
// peer keeps sending RTCP even while the call is on hold.
inline constexpr std::uint64_t kMediaSilenceLimitMs = 30000;
// The status a call ended for that reason reports.
inline constexpr int kMediaSilenceStatus = 408;

struct EndpointConfig {
  // Calls at a time; a call counts until it is disconnected (hung up,
  // refused or ended by the far end), not until its last event is handled.
  unsigned max_calls = 1;
  // Incoming calls taken beyond max_calls, so that the application sees them
  // and refuses them itself; further INVITEs get 486 from the stack.
  unsigned extra_incoming_calls = 0;
  std::string user_agent;
  std::string stun_server;     // "host[:port]"; empty for none
  std::string log_file;        // empty: no log file
  int log_level = 3;
  std::string local_address;   // address to bind and advertise; empty: default route's address
  // Requests outside a dialog are taken only from the address of a registrar
  // that has answered an account's registration (or the gateway in front of
  // it) and only for that account's contact; others get 403. Without it any
  // peer may call, as between two endpoints with no registrar.
  bool registrar_requests_only = false;
  EndpointCallbacks callbacks;
};

class Endpoint {
 public:
  // Runs the creation hook (if set) and creates an endpoint that does nothing yet.
  static std::unique_ptr<Endpoint> Create(Status* status);
  // Called by every Create, before the endpoint exists.
  static void SetCreationHook(std::function<void()> hook);

  // Holds the lock every callback runs under, so that a caller's sequence of
  // steps does not interleave with callbacks. Does nothing for a null
  // endpoint; nesting on one thread is fine. The holder must not wait for
  // the stack's thread (Destroy does).
  class Lock {
   public:
    explicit Lock(Endpoint* endpoint);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::unique_ptr<LoopLock> lock_;
  };

  ~Endpoint();  // Destroy()
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Starts the stack's thread, opens the log and resolves the STUN server
  // (a failure there is a STUN-class status).
  Status Init(const EndpointConfig& config);
  // Binds the SIP UDP transport (port 0: any). Address in use is its own class.
  Status AddUdpTransport(std::uint16_t port, std::uint16_t* bound_port = nullptr);
  // Local port of calls' RTP, RTCP on the next port (an odd port is rounded
  // up: RTP is even); a call finding them taken uses the next free pair.
  // Opens them once to fail here when they cannot be opened. 0: any port.
  Status SetMediaPortStart(std::uint16_t port);
  Status Start();
  // Ends calls (BYE/CANCEL) and registrations, then stops. Idempotent.
  void Destroy();

  Log& log() { return log_; }
  CodecRegistry& codecs() { return codecs_; }

  // Hooks are off until set; setting empty hooks switches them off.
  void SetSipHooks(DatagramHooks hooks);
  void SetMediaHooks(MediaHooks hooks);
  std::uint16_t sip_port() const;

  Status AddAccount(const AccountConfig& config, AccountId* id);
  Status DeleteAccount(AccountId id);
  Status GetAccountInfo(AccountId id, AccountInfo* info);

  Status MakeCall(AccountId account, const std::string& uri, void* user_data, CallId* id);
  // 180 (ringing), 183, 200 (answer) or a final refusal such as 486.
  Status AnswerCall(CallId id, int code);
  Status HangupCall(CallId id);
  Status SetHold(CallId id);
  Status Reinvite(CallId id, bool unhold);
  Status DialDtmf(CallId id, const std::string& digits);
  Status GetCallInfo(CallId id, CallInfo* info);
  // How the call's received audio fares so far; the call must have audio.
  Status GetCallReceiveStats(CallId id, ReceiveStats* stats);
  Status SetCallUserData(CallId id, void* user_data);
  // The call's audio: receive audio from GetFrame, PutFrame sends. Null
  // without active media. Valid while the call exists.
  std::shared_ptr<MediaPort> CallAudio(CallId id);
  // Telephone events received on the call, as digits, oldest first.
  std::string TakeReceivedDtmf(CallId id);

  // Sends `method` to `target_uri` from the account's identity (From, To,
  // Call-ID, CSeq, Contact), without body and without answering challenges.
  Status SendRequest(AccountId account, const std::string& method, const std::string& target_uri,
                     std::function<void(const RequestResult&)> on_complete);

  class Impl;

 private:
  Endpoint();
  Log log_;
  CodecRegistry codecs_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tellaro::stack
