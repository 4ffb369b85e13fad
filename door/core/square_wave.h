// Sample rendering of the console speaker (internal to the door library): a square wave
// of a frequency, as signed 16-bit mono samples.
#pragma once

#include <cstdint>
#include <span>

namespace door {

// Fills `samples` with a square wave of `frequencyHz` at `sampleRate` samples per second,
// +amplitude for the first half of each cycle and -amplitude for the second. `phase` is
// the position in the cycle (0 <= phase < 1) at the first sample and is left at the
// position after the last one, so a tone split over several buffers stays continuous.
// Silence (all zeros, phase untouched) when the frequency is 0 or below, or at or above
// half the sample rate: such a tone cannot be rendered without aliasing (the 32000 Hz
// pauses are meant to be inaudible).
void RenderSquareWave(double frequencyHz, unsigned sampleRate, int16_t amplitude, double& phase,
                      std::span<int16_t> samples);

// True when RenderSquareWave gives sound (not all zeros) for this frequency and rate.
bool AudibleAt(double frequencyHz, unsigned sampleRate);

// The number of samples of an entry of `seconds` when `carrySeconds` of rounding is
// left over from the entries before; the carry is updated, so a long list of short
// entries keeps its exact total length.
uint64_t SamplesFor(double seconds, unsigned sampleRate, double& carrySeconds);

}  // namespace door
