// The wire format as it leaves and enters the real stack, checked with this
// test's own reading of the byte layout and its own RC4, never the wire code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "reference_rc4.h"
#include "sip/wire_hooks.h"
#include "stack/audio_probe.h"
#include "stack/stack_harness.h"
#include "support/read_file.h"
#include "support/temp_folder.h"
#include "wire_phone.h"

namespace tellaro::wire::reference {
namespace {

using stack::test::Event;
using test::WirePhone;

// Serves both as the poll timeout in Receive and as the cap on the audio exchange loop.
constexpr auto kDeadline = std::chrono::seconds(30);

// Copies the text byte for byte with no terminator, ready for ReferenceRc4 or for sending as a
// datagram.
std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A bare UDP socket on 127.0.0.1 standing in for the far end.
class RawSocket {
 public:
  // Binding port 0 lets the system pick a free loopback port, which getsockname then reads back
  // into port_.
  RawSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RawSocket() { close(fd_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits up to kDeadline for one datagram. It returns nullopt on a timeout or a failed read and
  // sets *from_port only on success. The 65536-byte buffer is large enough for any UDP payload and
  // is then shrunk to the size received.
  std::optional<std::vector<std::uint8_t>> Receive(std::uint16_t* from_port) const {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) != 1) return std::nullopt;
    std::vector<std::uint8_t> datagram(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t size = recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (size < 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(size));
    *from_port = ntohs(from.sin_port);
    return datagram;
  }

  // Sends one datagram to `port` on loopback from this socket's own bound port.
  void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The wrapped datagram written out byte by byte: "KS", 0, 1, the length of
// everything after offset 8, a zero byte, the user-name length, the user
// name, then the SIP text under RC4 with the password as key.
std::vector<std::uint8_t> Wrap(std::string_view user, std::string_view password, std::string_view text) {
  // counted covers the zero byte, the name-length byte, the name and the text. For user "service"
  // (7 bytes) and a 100-byte answer it is 2 + 7 + 100 = 109, written as a high byte of 0 and a low
  // byte of 109.
  const std::size_t counted = 2 + user.size() + text.size();
  std::vector<std::uint8_t> datagram{0x4B,
                                     0x53,
                                     0x00,
                                     0x00,
                                     0x00,
                                     0x01,
                                     static_cast<std::uint8_t>(counted >> 8),
                                     static_cast<std::uint8_t>(counted & 0xFF),
                                     0x00,
                                     static_cast<std::uint8_t>(user.size())};
  datagram.insert(datagram.end(), user.begin(), user.end());
  // Only the SIP text is enciphered; the header and the user name stay readable.
  const auto enciphered = ReferenceRc4(BytesOf(password), BytesOf(text));
  datagram.insert(datagram.end(), enciphered.begin(), enciphered.end());
  return datagram;
}

using tellaro::testing::ReadFile;

// Returns the first line that begins with exactly "name:", or an empty string if there is none.
// getline strips only the '\n', so a line from a CRLF message keeps its trailing '\r'.
std::string HeaderLine(const std::string& message, const std::string& name) {
  std::istringstream lines(message);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + ":", 0) == 0) return line;
  }
  return {};
}

// A final answer to `request` that copies the headers a response must carry.
std::string Answer(const std::string& request, int code, const std::string& reason) {
  std::string answer = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n";
  // Each copied header still ends in the '\r' that HeaderLine leaves, so appending "\n" restores
  // CRLF.
  for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) answer += HeaderLine(request, name) + "\n";
  answer += HeaderLine(request, "To");
  // The To line's last character is its '\r', so inserting at size() - 1 turns "To: x\r" into "To:
  // x;tag=far\r". The "\n" on the next line then completes that line.
  answer.insert(answer.size() - 1, ";tag=far");
  answer += "\nContent-Length: 0\r\n\r\n";
  return answer;
}

// The same name and password serve as the account credentials and as the wire cipher key
// throughout these tests.
constexpr std::string_view kUser = "1001";
constexpr std::string_view kPassword = "Xy3kPq9mTa2B";

// Reads the first datagram the registrar receives and checks it against the test's own layout and
// RC4. It then checks that the stack's log shows the same deciphered text and never contains the
// password.
TEST(WireOnStack, RegisterLeavesWrappedAndEncipheredAsTheStackLoggedIt) {
  tellaro::testing::TempFolder folder;
  const std::string log_path = folder.File("sip.log");
  RawSocket registrar;
  WirePhone phone(kUser, kPassword);
  ASSERT_TRUE(phone.endpoint->log().Open(log_path, 4).ok());
  phone.AddAccount(std::string(kUser), std::string(kPassword), registrar.port());

  std::uint16_t phone_port = 0;
  const auto datagram = registrar.Receive(&phone_port);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(phone_port, phone.endpoint.port());
  // The 14 bytes are the 10 header bytes plus the 4 bytes of "1001", which is also why the
  // header's last byte is 0x04.
  ASSERT_GT(datagram->size(), 14u);
  const std::size_t text_size = datagram->size() - 14;
  const std::size_t counted = 2 + kUser.size() + text_size;
  const std::vector<std::uint8_t> header(datagram->begin(), datagram->begin() + 10);
  EXPECT_EQ(header,
            (std::vector<std::uint8_t>{0x4B, 0x53, 0x00, 0x00, 0x00, 0x01, static_cast<std::uint8_t>(counted >> 8),
                                       static_cast<std::uint8_t>(counted & 0xFF), 0x00, 0x04}));
  EXPECT_EQ(std::string(datagram->begin() + 10, datagram->begin() + 14), kUser);
  const auto plain = ReferenceRc4(BytesOf(kPassword), {datagram->begin() + 14, datagram->end()});
  const std::string text(plain.begin(), plain.end());
  EXPECT_EQ(text.rfind("REGISTER sip:127.0.0.1:" + std::to_string(registrar.port()) + " SIP/2.0\r\n", 0), 0u) << text;
  // The stack logs what it sends before the wire format touches it.
  const std::string logged = "send to 127.0.0.1:" + std::to_string(registrar.port()) + ":\n" + text + "\n";
  EXPECT_NE(ReadFile(log_path).find(logged), std::string::npos) << ReadFile(log_path);
  EXPECT_EQ(ReadFile(log_path).find(kPassword), std::string::npos);
}

// wrapped chooses whether the registrar's reply goes through Wrap or is sent as plain text.
struct AnswerCase {
  const char* name;
  bool wrapped;
  int code;
  const char* reason;
};

class WireAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Wrapped answers are deciphered, and plain ones still understood.
TEST_P(WireAnswerTest, RegistrarsAnswerReachesTheAccount) {
  RawSocket registrar;
  WirePhone phone(kUser, kPassword);
  phone.AddAccount(std::string(kUser), std::string(kPassword), registrar.port());
  std::uint16_t phone_port = 0;
  const auto request = registrar.Receive(&phone_port);
  ASSERT_TRUE(request);
  // The request is deciphered with the test's own RC4, so the reply can copy its Via, From,
  // Call-ID, CSeq and To headers.
  const auto plain = ReferenceRc4(BytesOf(kPassword), {request->begin() + 14, request->end()});
  const std::string answer = Answer({plain.begin(), plain.end()}, GetParam().code, GetParam().reason);
  // The wrapped form carries the user name "service" rather than the account's, with the account
  // password as the key.
  registrar.SendTo(phone_port, GetParam().wrapped ? Wrap("service", kPassword, answer) : BytesOf(answer));
  const int code = GetParam().code;
  // A registration-state event with the same code shows that the stack parsed the reply, whether
  // or not it had to decipher it first.
  ASSERT_TRUE(phone.endpoint.WaitFor([code](const Event& e) { return e.kind == Event::kRegState && e.code == code; }));
}

// The case name labels each test instance.
INSTANTIATE_TEST_SUITE_P(Forms, WireAnswerTest,
                         ::testing::Values(AnswerCase{"wrapped", true, 403, "Forbidden"},
                                           AnswerCase{"plain", false, 404, "Not Found"}),
                         [](const auto& test) { return std::string(test.param.name); });

// What arrives on an RTP or RTCP socket, as it came off the wire.
class WireRecorder {
 public:
  // Each incoming RTP and RTCP hook is wrapped so the packet is copied before the inner hook runs,
  // which records it as it came off the wire. When no inner RTCP hook is set, the packet is
  // accepted by returning true.
  stack::MediaHooks Around(stack::MediaHooks hooks) {
    hooks.rtp.incoming = [this, inner = hooks.rtp.incoming](std::vector<std::uint8_t>& packet) {
      Keep(rtp_, packet);
      return inner(packet);
    };
    hooks.rtcp.incoming = [this, inner = hooks.rtcp.incoming](std::vector<std::uint8_t>& packet) {
      Keep(rtcp_, packet);
      return !inner || inner(packet);
    };
    return hooks;
  }
  // Returns a copy taken under the lock, so the test can iterate over it while hooks keep
  // appending.
  std::vector<std::vector<std::uint8_t>> Rtp() const {
    std::lock_guard lock(mutex_);
    return rtp_;
  }
  std::vector<std::vector<std::uint8_t>> Rtcp() const {
    std::lock_guard lock(mutex_);
    return rtcp_;
  }

 private:
  void Keep(std::vector<std::vector<std::uint8_t>>& into, const std::vector<std::uint8_t>& packet) {
    std::lock_guard lock(mutex_);
    into.push_back(packet);
  }

  // mutable lets the const getters lock it; Keep and both getters share this one mutex.
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> rtp_;
  std::vector<std::vector<std::uint8_t>> rtcp_;
};

// Checks every scrambled packet by the layout alone: 0x00, the length of the
// RTP packet, then its bytes 1.. XORed with the first Call-ID character.
// Returns the payload types seen.
std::set<int> CheckScrambled(const std::vector<std::vector<std::uint8_t>>& packets, std::uint8_t m) {
  // Byte 2 holds the RTP marker and payload type; masking with 0x7F drops the marker. Bytes 3 and
  // 4 give the sequence number, which must rise by exactly one, wrapping from 65535 to 0 through
  // the uint16 cast. As an example, a 172-byte RTP packet arrives as 173 bytes with byte 1 equal
  // to 172. Packets under 14 bytes are checked only for their first two bytes.
  std::set<int> payload_types;
  std::optional<std::uint16_t> last_sequence;
  for (const auto& packet : packets) {
    EXPECT_EQ(packet[0], 0x00);
    EXPECT_EQ(packet[1], packet.size() - 1);
    if (packet.size() < 14) continue;
    payload_types.insert((packet[2] ^ m) & 0x7F);
    const auto sequence = static_cast<std::uint16_t>(((packet[3] ^ m) << 8) | (packet[4] ^ m));
    if (last_sequence) {
      EXPECT_EQ(sequence, static_cast<std::uint16_t>(*last_sequence + 1));
    }
    last_sequence = sequence;
  }
  return payload_types;
}

// Two wire phones call each other directly by address, while both register toward a socket that
// never answers. Each side records the RTP and RTCP it receives, tones are exchanged until both
// are heard, and the recorded RTP is then checked against the scrambled layout.
TEST(WireOnStack, CallBetweenTwoStacksIsScrambledOnTheWireAndCarriesAudioBothWays) {
  WirePhone caller("1001", kPassword);
  WirePhone callee("2002", kPassword);
  WireRecorder at_caller, at_callee;
  caller.endpoint->SetMediaHooks(at_caller.Around(sip::MakeMediaWireHooks(caller.settings)));
  callee.endpoint->SetMediaHooks(at_callee.Around(sip::MakeMediaWireHooks(callee.settings)));
  // The callee answers each incoming call with 180 and then 200.
  callee.endpoint.on_incoming = [&callee](stack::CallId id) {
    callee.endpoint->AnswerCall(id, 180);
    callee.endpoint->AnswerCall(id, 200);
  };
  RawSocket nowhere;
  const stack::AccountId account = caller.AddAccount("1001", std::string(kPassword), nowhere.port());
  callee.AddAccount("2002", std::string(kPassword), nowhere.port());
  stack::CallId out = stack::kInvalidId;
  ASSERT_TRUE(caller.endpoint->MakeCall(account, "sip:2002@" + callee.endpoint.address(), nullptr, &out).ok());
  ASSERT_TRUE(caller.endpoint.WaitForCallState(stack::CallState::kConfirmed));
  ASSERT_TRUE(callee.endpoint.WaitForCallState(stack::CallState::kConfirmed));
  stack::CallInfo info;
  ASSERT_TRUE(caller.endpoint->GetCallInfo(out, &info).ok());
  ASSERT_FALSE(info.call_id.empty());
  // The mask is the first byte of the Call-ID, which WirePhone feeds to its settings through
  // on_dialog. A zero mask would leave packets unchanged, so the layout check would prove nothing.
  const auto m = static_cast<std::uint8_t>(info.call_id[0]);
  ASSERT_NE(m, 0);

  auto caller_audio = caller.endpoint->CallAudio(out);
  auto callee_audio = callee.endpoint->CallAudio(0);
  ASSERT_TRUE(caller_audio && callee_audio);
  const unsigned rate = caller_audio->ClockRate();
  ASSERT_EQ(callee_audio->ClockRate(), rate);
  // rate / 50 is the number of samples in 20 ms: at 8000 Hz that is 160, which matches the 20 ms
  // sleep in each pass.
  const std::size_t frame = rate / 50;
  constexpr double kCallerTone = 1000, kCalleeTone = 1500;
  std::vector<std::int16_t> heard(frame);
  std::vector<std::int16_t> by_callee, by_caller;
  // A tone counts as heard when the last four frames (80 ms) show an amplitude above 2000 at its
  // frequency and below 500 at the other side's, so hearing one's own tone does not pass.
  auto tone_heard = [&](const std::vector<std::int16_t>& samples, double freq, double other) {
    if (samples.size() < 4 * frame) return false;
    const std::span tail(samples.end() - static_cast<std::ptrdiff_t>(4 * frame), samples.end());
    return stack::test::ToneAmplitude(tail, freq, rate) > 2000 && stack::test::ToneAmplitude(tail, other, rate) < 500;
  };
  // Both talk until each hears the other and RTCP has passed both ways beside the RTP.
  auto done = [&] {
    return tone_heard(by_callee, kCallerTone, kCalleeTone) && tone_heard(by_caller, kCalleeTone, kCallerTone) &&
           !at_callee.Rtcp().empty() && !at_caller.Rtcp().empty();
  };
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Each pass starts the sine at sample offset i * frame so the tone runs on unbroken across
  // frames, then drains all audio that has arrived.
  for (std::size_t i = 0; !done() && std::chrono::steady_clock::now() < deadline; ++i) {
    caller_audio->PutFrame(stack::test::Sine(kCallerTone, 8000, rate, frame, i * frame));
    callee_audio->PutFrame(stack::test::Sine(kCalleeTone, 8000, rate, frame, i * frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (callee_audio->GetFrame(heard)) by_callee.insert(by_callee.end(), heard.begin(), heard.end());
    while (caller_audio->GetFrame(heard)) by_caller.insert(by_caller.end(), heard.begin(), heard.end());
  }
  EXPECT_TRUE(tone_heard(by_callee, kCallerTone, kCalleeTone)) << "callee did not hear the caller";
  EXPECT_TRUE(tone_heard(by_caller, kCalleeTone, kCallerTone)) << "caller did not hear the callee";
  ASSERT_FALSE(at_callee.Rtcp().empty());
  ASSERT_FALSE(at_caller.Rtcp().empty());
  // RTCP is untouched: version 2 and a report type.
  for (const auto& report : at_callee.Rtcp()) {
    ASSERT_GE(report.size(), 8u);
    EXPECT_EQ(report[0] >> 6, 2);
    EXPECT_GE(report[1], 200);
    EXPECT_LE(report[1], 204);
  }
  ASSERT_TRUE(caller.endpoint->HangupCall(out).ok());
  ASSERT_TRUE(callee.endpoint.WaitForCallState(stack::CallState::kDisconnected));

  // Once the call has ended, each side must have received at least ten RTP packets, all in the
  // scrambled layout and all with one payload type below 96.
  for (const auto* recorder : {&at_caller, &at_callee}) {
    const auto packets = recorder->Rtp();
    EXPECT_GE(packets.size(), 10u);
    const auto payload_types = CheckScrambled(packets, m);
    ASSERT_EQ(payload_types.size(), 1u);
    EXPECT_LT(*payload_types.begin(), 96) << "a static audio payload type";
  }
}

}  // namespace
}  // namespace tellaro::wire::reference
