/*
 * Maps a level to a gain along joined linear pieces whose slopes rise from 0.025 to 0.5 per step;
 * for example, 40 gives (40-30)*0.1+1 = 2.
 */
#include "sip/level_to_gain.h"

namespace tellaro::sip {

float LevelToGain(int level) {
  const double x = level;
  double gain;
  if (x < 10) {
    gain = x * 0.025;
  } else if (x < 20) {
    gain = (x - 10) * 0.025 + 0.25;
  } else if (x < 30) {
    gain = (x - 20) * 0.05 + 0.5;
  } else if (x < 50) {
    gain = (x - 30) * 0.1 + 1;
  } else if (x < 70) {
    gain = (x - 50) * 0.2 + 3;
  } else {
    gain = (x - 70) * 0.5 + 7;
  }
  return static_cast<float>(gain);
}

}  // namespace tellaro::sip
