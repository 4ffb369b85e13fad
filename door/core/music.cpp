#include "door/core/music.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

namespace door {
namespace {

constexpr double kTicksPerSecond = 18.2;
constexpr int kMaxDots = 3;

// Semitone of each note letter above C, indexed from 'A'.
constexpr std::array<int, 7> kSemitoneOfLetter = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

// f = 440 * 2^((k - 33) / 12) with k = 12 * octave + semitone: A in O2 is 440 Hz.
double FrequencyOfKey(int key) {
  return 440.0 * std::pow(2.0, (key - 33) / 12.0);
}

// A text with the blanks taken out and the letters in upper case.
std::string Compact(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    compact.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return compact;
}

class MusicParser {
 public:
  MusicParser(std::string_view text, MusicState& state) : text_(Compact(text)), state_(state) {}

  std::vector<ToneEvent> Run() {
    while (position_ < text_.size()) {
      char c = text_[position_++];
      if (c >= 'A' && c <= 'G') {
        Note(c);
        continue;
      }
      switch (c) {
        case 'T':
          if (auto n = Number()) state_.tempo = std::clamp(*n, 32L, 255L);
          break;
        case 'L':
          if (auto n = Number()) {
            state_.length = static_cast<int>(std::clamp(*n, 1L, 64L));
            state_.lengthDots = Dots();
          }
          break;
        case 'O':
          if (auto n = Number()) state_.octave = static_cast<int>(std::clamp(*n, 0L, 6L));
          break;
        case '>':
          state_.octave = std::min(state_.octave + 1, 6);
          break;
        case '<':
          state_.octave = std::max(state_.octave - 1, 0);
          break;
        case 'N':
          if (auto n = Number()) NoteNumber(static_cast<int>(std::clamp(*n, 0L, 84L)));
          break;
        case 'P':
          if (auto n = Number()) {
            int length = static_cast<int>(std::clamp(*n, 1L, 64L));
            Silence(Seconds(length, Dots()));
          }
          break;
        case 'M':
          Mode();
          break;
        default:  // outside the language: skipped
          break;
      }
    }
    return std::move(events_);
  }

 private:
  // Digits at the position, if any; the value is bounded so that no length of digits
  // can overflow (the callers clamp it further).
  std::optional<long> Number() {
    if (position_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[position_])))
      return std::nullopt;
    long value = 0;
    while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) {
      value = std::min(value * 10 + (text_[position_] - '0'), 1'000'000L);
      ++position_;
    }
    return value;
  }

  // The dots at the position (all are consumed; at most kMaxDots count).
  int Dots() {
    int dots = 0;
    while (position_ < text_.size() && text_[position_] == '.') {
      ++dots;
      ++position_;
    }
    return std::min(dots, kMaxDots);
  }

  double Seconds(int length, int dots) const {
    double seconds = 240.0 / state_.tempo / length;
    return seconds * std::pow(1.5, dots);
  }

  // Length and dots of a note: its own length when written (with its own dots only),
  // else the default length with the default's dots and its own.
  double NoteSeconds() {
    std::optional<long> own = Number();
    int dots = Dots();
    if (own) return Seconds(static_cast<int>(std::clamp(*own, 1L, 64L)), dots);
    return Seconds(state_.length, std::min(state_.lengthDots + dots, kMaxDots));
  }

  void Note(char letter) {
    int key = 12 * state_.octave + kSemitoneOfLetter[letter - 'A'];
    if (position_ < text_.size()) {
      char accidental = text_[position_];
      if (accidental == '#' || accidental == '+') {
        ++key;
        ++position_;
      } else if (accidental == '-') {
        --key;
        ++position_;
      }
    }
    Sound(FrequencyOfKey(key), NoteSeconds());
  }

  void NoteNumber(int number) {
    double seconds = NoteSeconds();
    if (number == 0) {
      Silence(seconds);
    } else {
      Sound(FrequencyOfKey(number - 1), seconds);
    }
  }

  void Mode() {
    if (position_ >= text_.size()) return;
    switch (text_[position_]) {
      case 'N':
        state_.sounding = 7.0 / 8.0;
        break;
      case 'S':
        state_.sounding = 3.0 / 4.0;
        break;
      case 'L':
        state_.sounding = 1.0;
        break;
      case 'F':
        state_.foreground = true;
        break;
      case 'B':
        state_.foreground = false;
        break;
      default:  // a lone M: skipped, the next character is read as usual
        return;
    }
    ++position_;
  }

  void Sound(double frequencyHz, double seconds) {
    double on = seconds * state_.sounding;
    events_.push_back({frequencyHz, on});
    if (on < seconds) Silence(seconds - on);
  }

  void Silence(double seconds) { events_.push_back({0.0, seconds}); }

  std::string text_;
  size_t position_ = 0;
  MusicState& state_;
  std::vector<ToneEvent> events_;
};

}  // namespace

std::vector<ToneEvent> ParseMusic(std::string_view text, MusicState& state) {
  return MusicParser(text, state).Run();
}

ToneEvent ToneForTicks(double frequencyHz, double ticks) {
  return {frequencyHz, std::max(ticks, 0.0) / kTicksPerSecond};
}

double TotalSeconds(const std::vector<ToneEvent>& events) {
  double total = 0;
  for (const ToneEvent& event : events) total += event.seconds;
  return total;
}

}  // namespace door
