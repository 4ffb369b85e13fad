// The PC speaker music language turned into tones and rests with exact durations.
//
// Octave convention: f = 440 * 2^((12*O + s - 33) / 12), s = semitone of C..B (0..11),
// so A in O2 is 440 Hz and C in O0 is 65.41 Hz. N n: note n (1..84) is octave (n-1)/12,
// semitone (n-1)%12; N0 is a rest.
//
// Durations: a whole note lasts 240 / T seconds, a 1/n note (240 / T) / n; each dot
// multiplies by 3/2 (one dot x3/2, two x9/4, three x27/8; further dots are ignored).
// A note sounds for the articulation's share of its length (MN 7/8, MS 3/4, ML all) and
// is silent for the rest; N0 and P are silent for their whole length.
//
// Numbers out of range are clamped: T to 32..255, L and note lengths to 1..64, O to 0..6,
// N to 0..84, P to 1..64. A command without a number (say "T" followed by a letter) is
// ignored. Blanks are ignored everywhere, so "T 120" is "T120" and "A 16" is "A16".
// Characters outside the language (including X, "=" and ";") are skipped.
#pragma once

#include <string_view>
#include <vector>

namespace door {

struct ToneEvent {
  double frequencyHz = 0;  // 0 = silence
  double seconds = 0;      // how long this entry takes
  bool operator==(const ToneEvent&) const = default;
};

// The player's state that lasts between texts (as the classic player keeps it).
struct MusicState {
  int tempo = 120;              // T: quarter notes per minute, 32..255
  int length = 4;               // L: default note length 1/n, 1..64
  int lengthDots = 0;           // dots written after L n ("L8."), 0..3
  int octave = 4;               // O: 0..6
  double sounding = 7.0 / 8.0;  // MN 7/8, ML 1, MS 3/4
  bool foreground = true;       // MF / MB
};

// Parses a music text (commands and notes in either case, blanks ignored; T L O N P
// MN MS ML MF MB, notes A-G with # or + (a semitone up) or - (down), lengths, dots,
// < and >). Each note gives a sounding entry and, unless legato, a silent remainder.
// The state is changed in place and lasts into the next text.
std::vector<ToneEvent> ParseMusic(std::string_view text, MusicState& state);

// A tone of `frequencyHz` for `ticks` clock ticks of 1/18.2 second (a negative count is 0).
ToneEvent ToneForTicks(double frequencyHz, double ticks);

// Total time of a list of entries, in seconds.
double TotalSeconds(const std::vector<ToneEvent>& events);

}  // namespace door
