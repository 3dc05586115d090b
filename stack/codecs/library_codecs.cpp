/*
 * Builds one codec object for each library codec in this fixed order: speex at 16, 8 and 32 kHz,
 * then GSM, G.726-32, G.722 and G.729.
 */
#include "stack/codecs/library_codecs.h"

namespace tellaro::stack {

std::vector<std::unique_ptr<Codec>> MakeLibraryCodecs() {
  std::vector<std::unique_ptr<Codec>> codecs;
  codecs.push_back(MakeSpeexCodec(16000));
  codecs.push_back(MakeSpeexCodec(8000));
  codecs.push_back(MakeSpeexCodec(32000));
  codecs.push_back(MakeGsmCodec());
  codecs.push_back(MakeG726Codec());
  codecs.push_back(MakeG722Codec());
  codecs.push_back(MakeG729Codec());
  return codecs;
}

}  // namespace tellaro::stack
