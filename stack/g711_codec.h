// G.711 µ-law (PCMU) and A-law (PCMA).
#pragma once

#include <memory>

#include "stack/codec.h"

namespace tellaro::stack {

std::unique_ptr<Codec> MakePcmuCodec();
std::unique_ptr<Codec> MakePcmaCodec();

}  // namespace tellaro::stack
