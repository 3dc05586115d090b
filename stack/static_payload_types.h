// The audio payload types with a fixed meaning (RFC 3551, table 4): an SDP
// offer may list them in its m= line without any a=rtpmap.
#pragma once

namespace tellaro::stack {

struct StaticPayloadType {
  const char* encoding;  // SDP encoding name
  unsigned clock_rate;   // RTP clock rate
};

// The encoding of static payload type `pt`; nullptr for a dynamic, unassigned
// or non-audio type.
const StaticPayloadType* FindStaticPayloadType(int pt);

}  // namespace tellaro::stack
