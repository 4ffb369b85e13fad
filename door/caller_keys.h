// Function and cursor keys of the caller's terminal: the escape sequences a terminal
// sends for them (ESC [ ... final, ESC O x, ESC x) are never keys of any prompt, like the
// local keyboard's two-character codes, so they are dropped whole. Without this an arrow
// key (ESC [ A) would reach "SWITCH WITH? " as the letter A and switch a card.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

class EscapeSequenceFilter {
 public:
  // Appends the bytes of `in` that are not part of an escape sequence to `out`, keeping
  // its state across calls (a sequence split over reads is still dropped whole).
  void Feed(std::string_view in, std::string& out);

 private:
  // A control sequence longer than this is garbage, not a key: give up on it.
  static constexpr size_t kMaxSequence = 32;

  enum class State { Data, Escape, ControlSequence, SingleShift };
  State state_ = State::Data;
  size_t length_ = 0;
};

}  // namespace door
