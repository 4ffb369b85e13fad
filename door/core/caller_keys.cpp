#include "door/core/caller_keys.h"

#include <charconv>

namespace door {
namespace {

constexpr unsigned char kEscape = 27;

bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// "row;col" of a cursor position report.
std::optional<CursorReport> ParseCursorReport(std::string_view parameters) {
  const size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  CursorReport report;
  const std::string_view row = parameters.substr(0, semicolon);
  const std::string_view col = parameters.substr(semicolon + 1);
  const auto rowEnd = std::from_chars(row.data(), row.data() + row.size(), report.row);
  const auto colEnd = std::from_chars(col.data(), col.data() + col.size(), report.col);
  if (row.empty() || col.empty() || rowEnd.ptr != row.data() + row.size() ||
      colEnd.ptr != col.data() + col.size()) {
    return std::nullopt;
  }
  return report;
}

}  // namespace

void EscapeSequenceFilter::Feed(std::string_view in, int64_t nowMs, std::string& out) {
  if (state_ != State::Data && nowMs - lastMs_ > kSequenceGapMs) {
    // The terminal sent nothing more of it in time: a lone Escape, or a sequence begun
    // by hand. Either way it is over, and what comes now is typing again.
    state_ = State::Data;
  }
  lastMs_ = nowMs;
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
          parameters_.clear();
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
          EndControlSequence(c);
        } else if (IsParameterOrIntermediate(c) && ++length_ < kMaxSequence) {
          parameters_.push_back(raw);  // still inside the sequence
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

void EscapeSequenceFilter::EndControlSequence(unsigned char final) {
  if (final == 'c') {
    // A bare ESC [ c is the question itself, not an answer.
    if (!parameters_.empty() && !attributesAnswered_) {
      deviceAttributes_ = parameters_;
      attributesAnswered_ = true;
    }
    return;
  }
  if (final != 'R') return;
  if (std::optional<CursorReport> report = ParseCursorReport(parameters_)) {
    if (reports_.size() == kKeptReports) reports_.pop_front();
    report->afterAttributes = attributesAnswered_;
    reports_.push_back(*report);
  }
}

std::optional<CursorReport> EscapeSequenceFilter::TakeCursorReport() {
  if (reports_.empty()) return std::nullopt;
  const CursorReport report = reports_.front();
  reports_.pop_front();
  return report;
}

std::optional<std::string> EscapeSequenceFilter::TakeDeviceAttributes() {
  std::optional<std::string> answer = std::move(deviceAttributes_);
  deviceAttributes_.reset();
  return answer;
}

void EscapeSequenceFilter::ForgetAnswers() {
  reports_.clear();
  deviceAttributes_.reset();
  attributesAnswered_ = false;
}

void LineEndFilter::Feed(std::string& bytes) {
  size_t kept = 0;
  for (const char c : bytes) {
    if (afterCr_ && (c == '\n' || c == '\0')) {
      afterCr_ = false;  // the second half of CR LF or CR NUL
      continue;
    }
    afterCr_ = c == '\r';
    bytes[kept++] = c == '\n' ? '\r' : c;  // a lone LF is Enter
  }
  bytes.resize(kept);
}

namespace {

bool HoldsEscape(std::string_view in) {
  if (in.size() > 16) return in.find(static_cast<char>(kEscape)) != std::string_view::npos;
  for (const char c : in) {  // a typed key: no library call
    if (c == static_cast<char>(kEscape)) return true;
  }
  return false;
}

}  // namespace

void CallerKeyReader::Feed(std::string_view in, std::string& out) {
  if (escapes_.Idle() && !HoldsEscape(in)) {
    // Plain typing: nothing for the escape filter to drop and no time to keep; only the
    // line ends (a telnet Enter is CR NUL) may change.
    if (lineEnds_.PassesUnchanged(in)) {
      utf8_.Feed(in, out);
      return;
    }
    between_.assign(in);
  } else {
    between_.clear();
    if (monotonicMs_) {
      escapes_.Feed(in, monotonicMs_(), between_);
    } else {
      escapes_.Feed(in, between_);
    }
  }
  lineEnds_.Feed(between_);
  utf8_.Feed(between_, out);
}

}  // namespace door
