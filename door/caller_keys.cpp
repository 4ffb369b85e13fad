#include "door/caller_keys.h"

namespace door {
namespace {

constexpr unsigned char kEscape = 27;

bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

void EscapeSequenceFilter::Feed(std::string_view in, std::string& out) {
  for (const char raw : in) {
    const auto c = static_cast<unsigned char>(raw);
    switch (state_) {
      case State::Data:
        if (c == kEscape) {
          state_ = State::Escape;
        } else {
          out.push_back(raw);
        }
        break;
      case State::Escape:
        if (c == '[') {
          state_ = State::ControlSequence;
          length_ = 0;
        } else if (c == 'O') {
          state_ = State::SingleShift;
        } else if (c == kEscape) {
          // A second ESC: the first was a lone Escape key; this one may begin a sequence.
        } else if (c < 0x20 || c == 0x7F) {
          state_ = State::Data;  // a lone Escape, then a control key such as Enter
          out.push_back(raw);
        } else {
          state_ = State::Data;  // ESC and one character: a meta key
        }
        break;
      case State::ControlSequence:
        if (IsFinal(c)) {
          state_ = State::Data;
        } else if (IsParameterOrIntermediate(c) && ++length_ < kMaxSequence) {
          // still inside the sequence
        } else {
          state_ = c == kEscape ? State::Escape : State::Data;
          if (c != kEscape && !IsParameterOrIntermediate(c)) out.push_back(raw);
        }
        break;
      case State::SingleShift:
        state_ = State::Data;  // ESC O P (F1 on many terminals): the key's one byte
        break;
    }
  }
}

}  // namespace door
