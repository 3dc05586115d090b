// The few SDP facts the test calls and the gateway need: the audio address of an offer or answer,
// its payload formats, and building or readdressing a description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro::service {

struct PayloadFormat {
  int payload_type = 0;
  std::string rtpmap;  // value after "a=rtpmap:<pt> ", empty for static types without one
  std::string fmtp;    // value after "a=fmtp:<pt> ", empty when absent
};

struct AudioDescription {
  std::string address;  // connection address of the audio stream
  std::uint16_t port = 0;
  std::uint16_t rtcp_port = 0;  // from a=rtcp; 0 when absent, and RTCP is then at port + 1
  std::vector<PayloadFormat> formats;
};

// The first audio stream of a description; nothing when there is none or it is malformed.
std::optional<AudioDescription> ParseAudio(std::string_view sdp);

// A complete description offering or answering `audio` at `address`:`port`.
std::string BuildDescription(const std::string& address, std::uint16_t port, const std::vector<PayloadFormat>& formats);

// What the service answers to `offered`: the first audio format it accepts (with `g711_only`
// only PCMU or PCMA, which it can announce in; otherwise any, since an echo needs no codec), and
// telephone events when offered. Empty when no audio format is acceptable.
std::vector<PayloadFormat> AnswerFormats(const std::vector<PayloadFormat>& offered, bool g711_only);

// The formats the service offers when it places a call: PCMU, PCMA and telephone events.
std::vector<PayloadFormat> DefaultFormats();

// `sdp` with every connection address set to `address` and the first audio port set to `port`;
// a=rtcp lines are left out (RTCP is then expected at `port` + 1) and all other lines are kept as
// they are. Nothing when there is no audio stream.
std::optional<std::string> ReaddressAudio(std::string_view sdp, const std::string& address, std::uint16_t port);

}  // namespace tellaro::service
