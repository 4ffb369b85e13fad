/*
 * Turns a tone into samples in two independent steps, a sample count and the wave itself, each
 * carrying a remainder in the caller's variable from one call to the next.
 */
#include "door/core/square_wave.h"

#include <algorithm>
#include <cmath>

namespace door {

bool AudibleAt(double frequencyHz, unsigned sampleRate) {
  return frequencyHz > 0 && frequencyHz < sampleRate / 2.0;
}

void RenderSquareWave(double frequencyHz, unsigned sampleRate, int16_t amplitude, double& phase,
                      std::span<int16_t> samples) {
  if (!AudibleAt(frequencyHz, sampleRate)) {
    std::fill(samples.begin(), samples.end(), int16_t{0});
    return;
  }
  const double step = frequencyHz / sampleRate;  // cycles per sample, below 1/2
  for (int16_t& sample : samples) {
    sample = phase < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    phase += step;
    // One subtraction is enough, as a step is below 1/2.
    if (phase >= 1.0) phase -= 1.0;
  }
}

uint64_t SamplesFor(double seconds, unsigned sampleRate, double& carrySeconds) {
  double wanted = std::max(seconds, 0.0) + carrySeconds;
  double samples = std::max(std::round(wanted * sampleRate), 0.0);
  // Negative after rounding up: 1.6 samples wanted gives 2 and carries -0.4 of a sample, in
  // seconds.
  carrySeconds = wanted - samples / sampleRate;
  return static_cast<uint64_t>(samples);
}

}  // namespace door
