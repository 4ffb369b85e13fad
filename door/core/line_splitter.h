// Cutting the bytes of a text file into lines, by the rules of the file being read. Every
// reader ends a line at LF and drops one CR just before it; a lone CR is text. What else
// holds differs from file to file and is named in LineRules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

struct LineRules {
  // A DOS end-of-file mark (26) ends the text; else it is a byte of its line.
  bool endOfFileMark = true;
  // A CR at the end of a last line that has no LF goes as well.
  bool dropLastLineCr = true;
  // The most lines held: a byte that would begin one more ends the text, and
  // LineSplitter::Overflowed tells that it came.
  size_t maxLines = SIZE_MAX;
  // A longer line is cut to this many bytes (after its CR is dropped); no line ever holds
  // more than one byte beyond it while it is read.
  size_t maxLineLength = SIZE_MAX;
};

// Cuts a text into lines as its bytes arrive, so that a reader can stop reading as soon
// as nothing more would be kept.
class LineSplitter {
 public:
  explicit LineSplitter(const LineRules& rules) : rules_(rules) {}

  // Takes the next bytes of the text; false once the text has ended (an end-of-file mark,
  // or a byte beyond the last line held), after which nothing more is taken.
  bool Feed(std::string_view bytes);
  // True once maxLines lines are held.
  bool Full() const { return lines_.size() >= rules_.maxLines; }
  // True when a byte came that would have begun a line beyond maxLines.
  bool Overflowed() const { return overflowed_; }
  // The lines; a last line without an LF still counts.
  std::vector<std::string> Finish();

 private:
  void Keep(std::string_view run);
  void EndLine(bool byLineFeed);
  void EndText();

  LineRules rules_;
  std::vector<std::string> lines_;
  std::string line_;
  bool lineStarted_ = false;
  bool ended_ = false;
  bool overflowed_ = false;
};

// The lines of a whole text (LineSplitter fed once).
std::vector<std::string> SplitLines(std::string_view bytes, const LineRules& rules);

}  // namespace door
