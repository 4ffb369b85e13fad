// Function and cursor keys of the caller's terminal: the escape sequences a terminal
// sends for them (ESC [ ... final, ESC O x, ESC x) are never keys of any prompt, like the
// local keyboard's two-character codes, so they are dropped whole. Without this an arrow
// key (ESC [ A) would reach "SWITCH WITH? " as the letter A and switch a card.
//
// A terminal sends a sequence in one go, so a sequence is over when its next byte is
// more than kSequenceGapMs late: a lone Escape then stands for itself (the Escape key,
// which no prompt accepts, dropped like the function keys) and the late byte is an
// ordinary key. The terminal's answers to the door's questions are kept for the door
// (door/runtime/terminal_probe.h), never typed: cursor position reports
// (ESC [ row ; col R) and device attributes (ESC [ ? ... c, ESC [ = ... c). Enter comes
// as CR whichever line end the terminal sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/core/caller_charset.h"

namespace door {

struct CursorReport {
  int row = 0;
  int col = 0;
  // A device attributes answer came before this report (since ForgetAnswers): a terminal
  // answers its questions in order, so the report answers a question asked after that one.
  bool afterAttributes = false;
};

// The longest pause between two bytes of one escape sequence (a terminal multiplexer's
// escape time).
inline constexpr int64_t kSequenceGapMs = 100;

class EscapeSequenceFilter {
 public:
  // Appends the bytes of `in` that are not part of an escape sequence to `out`, keeping
  // its state across calls (a sequence split over reads is still dropped whole).
  // `nowMs` is the monotonic time the bytes were read.
  void Feed(std::string_view in, int64_t nowMs, std::string& out);
  // Without times: a sequence is never over before its final byte.
  void Feed(std::string_view in, std::string& out) { Feed(in, lastMs_, out); }
  // The oldest cursor position report not yet taken, once (the last kKeptReports are
  // kept, in the order the terminal sent them).
  std::optional<CursorReport> TakeCursorReport();
  // The parameters of the first device attributes answer since ForgetAnswers ("?1;2",
  // "=67;84;101;114;109;1;332"), once; later answers are ignored.
  std::optional<std::string> TakeDeviceAttributes();
  // Forgets every answer not yet taken: only the answers to a question sent now count.
  void ForgetAnswers();

  static constexpr size_t kKeptReports = 4;
  // True when no sequence is under way: bytes without an Escape then pass as they are.
  bool Idle() const { return state_ == State::Data; }

 private:
  // A control sequence longer than this is garbage, not a key: give up on it. Room for
  // the longest device attributes answers (a terminal may list twenty features).
  static constexpr size_t kMaxSequence = 64;

  void EndControlSequence(unsigned char final);

  enum class State { Data, Escape, ControlSequence, SingleShift };
  State state_ = State::Data;
  size_t length_ = 0;
  std::string parameters_;
  int64_t lastMs_ = 0;
  std::deque<CursorReport> reports_;
  std::optional<std::string> deviceAttributes_;
  bool attributesAnswered_ = false;  // since ForgetAnswers
};

// Enter as terminals send it: CR, CR LF, CR NUL, or a lone LF (a telnet client in line
// mode, a raw socket client). Each of them becomes one CR, the key every prompt takes for
// Enter; a CR and the LF or NUL after it are one Enter even when a read falls between
// them. Every other byte passes as it is.
class LineEndFilter {
 public:
  // Rewrites `bytes` in place.
  void Feed(std::string& bytes);
  // Bytes that hold no LF and no NUL pass as they are (a CR before them waits for one of
  // those only): then this keeps what a CR at their end means for the next bytes and says
  // true, and Feed is not needed.
  bool PassesUnchanged(std::string_view bytes) {
    for (const char c : bytes) {  // typed keys come a byte or a few at a time
      if (c == '\n' || c == '\0') return false;
    }
    if (!bytes.empty()) afterCr_ = bytes.back() == '\r';
    return true;
  }

 private:
  bool afterCr_ = false;
};

// Everything between the caller's bytes (after the telnet layer) and the keys a prompt
// sees: escape sequences, then the line ends (LineEndFilter), then UTF-8 characters in
// UTF-8 mode. Owned by the link.
class CallerKeyReader {
 public:
  // What times the bytes: the door clock's monotonic milliseconds (without it, no
  // sequence is ever cut short by time).
  void UseTimer(std::function<int64_t()> monotonicMs) { monotonicMs_ = std::move(monotonicMs); }
  void SetCharset(CallerCharset charset) { utf8_.SetCharset(charset); }
  void Feed(std::string_view in, std::string& out);
  std::optional<CursorReport> TakeCursorReport() { return escapes_.TakeCursorReport(); }
  std::optional<std::string> TakeDeviceAttributes() { return escapes_.TakeDeviceAttributes(); }
  void ForgetAnswers() { escapes_.ForgetAnswers(); }

 private:
  std::function<int64_t()> monotonicMs_;
  EscapeSequenceFilter escapes_;
  LineEndFilter lineEnds_;
  Utf8KeyDecoder utf8_;
  std::string between_;
};

}  // namespace door
