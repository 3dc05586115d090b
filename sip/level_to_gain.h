#pragma once

namespace tellaro::sip {

// Maps a slider level (0..255; 30 is unity) to a bridge gain factor. The curve
// is gentle near unity and steep above it: 50 gives 3, 70 gives 7, 100 gives 22.
float LevelToGain(int level);

}  // namespace tellaro::sip
