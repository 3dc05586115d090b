#pragma once

#include <memory>
#include <vector>

#include "stack/codec.h"

namespace tellaro::stack {

// Codecs backed by Debian's codec libraries, with the SDP names that codec
// priorities match against: G722 (spandsp), G726-32 (spandsp, RFC 3551 bit
// order), G729 (bcg729, no annex B), GSM (libgsm), speex at 8, 16 and 32 kHz
// (libspeex). G.711 lives with the RTP stream.
std::vector<std::unique_ptr<Codec>> MakeLibraryCodecs();

std::unique_ptr<Codec> MakeG722Codec();
std::unique_ptr<Codec> MakeG726Codec();
std::unique_ptr<Codec> MakeG729Codec();
std::unique_ptr<Codec> MakeGsmCodec();
// `sample_rate` 8000, 16000 or 32000 (narrow, wide or ultra-wide band).
std::unique_ptr<Codec> MakeSpeexCodec(unsigned sample_rate);

}  // namespace tellaro::stack
