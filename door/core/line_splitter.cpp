#include "door/core/line_splitter.h"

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
    if (stop == std::string_view::npos) break;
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

void LineSplitter::Keep(std::string_view run) {
  // One byte beyond the bound is held, so that a CR right at the bound is still seen as the
  // line's end and dropped rather than kept in its place.
  const size_t held = rules_.maxLineLength == SIZE_MAX ? SIZE_MAX : rules_.maxLineLength + 1;
  if (line_.size() < held) line_.append(run.substr(0, held - line_.size()));
}

void LineSplitter::EndLine(bool byLineFeed) {
  if ((byLineFeed || rules_.dropLastLineCr) && !line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  if (line_.size() > rules_.maxLineLength) line_.resize(rules_.maxLineLength);
  lines_.push_back(std::move(line_));
  line_.clear();
  lineStarted_ = false;
}

void LineSplitter::EndText() {
  if (lineStarted_) EndLine(false);
  ended_ = true;
}

std::vector<std::string> SplitLines(std::string_view bytes, const LineRules& rules) {
  LineSplitter splitter(rules);
  splitter.Feed(bytes);
  return splitter.Finish();
}

}  // namespace door
