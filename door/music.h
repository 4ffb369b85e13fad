// The PC speaker music language turned into tones and rests with exact durations.
//
// Octave convention: f = 440 * 2^((12*O + s - 33) / 12), s = semitone of C..B (0..11),
// so A in O2 is 440 Hz and C in O0 is 65.41 Hz. N n: note n (1..84) is octave (n-1)/12,
// semitone (n-1)%12; N0 is a rest.
#pragma once

#include <string_view>
#include <vector>

namespace door {

struct ToneEvent {
  double frequencyHz = 0;  // 0 = silence
  double seconds = 0;      // how long this entry takes
};

// The player's state that lasts between texts (as the classic player keeps it).
struct MusicState {
  int tempo = 120;        // T: quarter notes per minute, 32..255
  int length = 4;         // L: default note length 1/n, 1..64
  int octave = 4;         // O: 0..6
  double sounding = 7.0 / 8.0;  // MN 7/8, ML 1, MS 3/4
  bool foreground = true;       // MF / MB
};

// Parses a music text (commands and notes in either case, blanks ignored; T L O N P
// MN MS ML MF MB, notes A-G with #/+/-, lengths, dots, < and >). Unknown characters are
// skipped. Each note gives a sounding entry and, unless legato, a silent remainder.
std::vector<ToneEvent> ParseMusic(std::string_view text, MusicState& state);

// A tone of `frequencyHz` for `ticks` clock ticks of 1/18.2 second.
ToneEvent ToneForTicks(double frequencyHz, double ticks);

// Total time of a list of entries, in seconds.
double TotalSeconds(const std::vector<ToneEvent>& events);

}  // namespace door
