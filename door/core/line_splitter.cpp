#include "door/core/line_splitter.h"

#include <algorithm>
#include <utility>

namespace door {
namespace {

constexpr char kDosEndOfFile = 26;
constexpr std::string_view kLineFeedOrEnd = "\n\x1a";

}  // namespace

bool LineSplitter::Feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    if (!lineStarted_) {  // the next byte begins a line, unless it ends the text
      if (rules_.endOfFileMark && bytes.front() == kDosEndOfFile) {
        EndText();
        break;
      }
      if (Full()) {
        overflowed_ = true;
        ended_ = true;
        break;
      }
      lineStarted_ = true;
    }
    const size_t stop =
        rules_.endOfFileMark ? bytes.find_first_of(kLineFeedOrEnd) : bytes.find('\n');
    Keep(bytes.substr(0, stop));
    if (ended_ || stop == std::string_view::npos) break;
    if (bytes[stop] == '\n') {
      EndLine(true);
    } else {
      EndText();
    }
    bytes.remove_prefix(stop + 1);
  }
  return !ended_;
}

std::vector<std::string> LineSplitter::Finish() {
  if (!ended_) EndText();
  return std::move(lines_);
}

SplitText LineSplitter::FinishText() {
  SplitText text;
  text.lines = Finish();
  text.tooManyLines = overflowed_;
  text.longLine = longLine_;
  return text;
}

void LineSplitter::Keep(std::string_view run) {
  // One byte beyond the bound is held, so that a CR right at the bound is still seen as the
  // line's end and dropped rather than kept in its place. A byte beyond that one makes the
  // line longer than the bound whatever follows.
  const size_t held = rules_.maxLineLength == SIZE_MAX ? SIZE_MAX : rules_.maxLineLength + 1;
  const size_t room = held - std::min(held, line_.size());
  line_.append(run.substr(0, room));
  if (run.size() > room) NoteLongLine();
}

void LineSplitter::NoteLongLine() {
  if (longLine_ == 0) longLine_ = lines_.size() + 1;
  if (rules_.endAtLongLine) EndText();
}

void LineSplitter::EndLine(bool byLineFeed) {
  if ((byLineFeed || rules_.dropLastLineCr) && !line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  const bool tooLong = line_.size() > rules_.maxLineLength;
  if (tooLong) {
    line_.resize(rules_.maxLineLength);
    if (longLine_ == 0) longLine_ = lines_.size() + 1;
  }
  lines_.push_back(std::move(line_));
  line_.clear();
  lineStarted_ = false;
  if (tooLong && rules_.endAtLongLine) ended_ = true;
}

void LineSplitter::EndText() {
  if (ended_) return;
  ended_ = true;
  if (lineStarted_) EndLine(false);
}

SplitText SplitBoundedText(std::string_view bytes, const LineRules& rules) {
  LineSplitter splitter(rules);
  splitter.Feed(bytes);
  return splitter.FinishText();
}

}  // namespace door
