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
  // A line longer than maxLineLength ends the text as soon as it is seen to be longer (it
  // is held cut, as the last line); else the text goes on with the next line.
  bool endAtLongLine = false;
};

// The lines of a text, and whether the text went beyond the bounds of its rules.
struct SplitText {
  std::vector<std::string> lines;
  // A byte came that would have begun a line beyond maxLines.
  bool tooManyLines = false;
  // The number (from 1) of the first line longer than maxLineLength; 0 when none was.
  size_t longLine = 0;
  bool BeyondBounds() const { return tooManyLines || longLine != 0; }
};

// Cuts a text into lines as its bytes arrive, so that a reader can stop reading as soon
// as nothing more would be kept.
class LineSplitter {
 public:
  explicit LineSplitter(const LineRules& rules) : rules_(rules) {}

  // Takes the next bytes of the text; false once the text has ended (an end-of-file mark,
  // a byte beyond the last line held, or with endAtLongLine a line seen to be longer than
  // the bound), after which nothing more is taken.
  bool Feed(std::string_view bytes);
  // True once maxLines lines are held.
  bool Full() const { return lines_.size() >= rules_.maxLines; }
  // True when a byte came that would have begun a line beyond maxLines.
  bool Overflowed() const { return overflowed_; }
  // The number (from 1) of the first line seen to be longer than maxLineLength, 0 when
  // none has been. A line is seen to be longer as soon as a byte beyond its bound (and
  // beyond a CR that might end it there) comes.
  size_t LongLine() const { return longLine_; }
  // The lines; a last line without an LF still counts.
  std::vector<std::string> Finish();
  // The lines and how the text met the bounds.
  SplitText FinishText();

 private:
  void Keep(std::string_view run);
  void NoteLongLine();
  void EndLine(bool byLineFeed);
  void EndText();

  LineRules rules_;
  std::vector<std::string> lines_;
  std::string line_;
  bool lineStarted_ = false;
  bool ended_ = false;
  bool overflowed_ = false;
  size_t longLine_ = 0;
};

// The lines of a whole text (LineSplitter fed once), with how the text met the bounds.
SplitText SplitBoundedText(std::string_view bytes, const LineRules& rules);

}  // namespace door
