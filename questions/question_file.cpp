/*
 * Turns the question file's bytes into lines and back, and scrambles or unscrambles them with the
 * key of the build. Both readers pass their split text to LinesHeld, which decides whether it is
 * refused, and hand on the lines still scrambled. QuestionAt unscrambles just the lines of the
 * question asked for. The writers scramble line by line and join the result with CR LF before they
 * touch the file.
 */
#include "questions/question_file.h"

#include "door/core/line_splitter.h"
#include "door/files/file_ops.h"
#include "door/runtime/errors.h"
#include "questions/question_key.h"  // generated from the build setting TAVI_QUESTION_KEY

namespace bonus {
namespace {

constexpr std::string_view kBuildKey = TAVI_QUESTION_KEY;
// With a 7-bit key, XOR 128 turns each 7-bit character into a byte of 128 or more, so scrambled
// 7-bit text cannot hold a CR, LF or end-of-file mark that would split it on reading.
static_assert(IsValidQuestionKey(kBuildKey),
              "TAVI_QUESTION_KEY must be 25 characters, each a printable 7-bit character "
              "other than the blank (codes 33 to 126)");

// CR LF or LF ends a line, a DOS end-of-file mark the text; a CR that ends the text is
// kept in its line. The text ends at the first line longer than the bound.
door::LineRules QuestionLineRules(size_t capacity) {
  return {.endOfFileMark = true,
          .dropLastLineCr = false,
          .maxLines = capacity,
          .maxLineLength = kLongestQuestionLine,
          .endAtLongLine = true};
}

// The lines held, unless the file is damaged (a line beyond the bound) or, for the editor,
// longer than the capacity (error 9: the list of lines would overflow).
std::vector<std::string> LinesHeld(door::SplitText text, const std::string& path, size_t capacity,
                                   Overflow overflow) {
  // Checked before the capacity and whatever `overflow` says; 0 means that no line was too long.
  if (text.longLine != 0) {
    const std::string editText = path + ": damaged: line " + std::to_string(text.longLine) +
                                 " is longer than " + std::to_string(kLongestQuestionLine) +
                                 " characters";
    throw door::DoorError(door::kSubscriptOutOfRange, editText, editText);
  }
  if (overflow == Overflow::Refuse && text.tooManyLines) {
    const std::string editText = path + ": more than " + std::to_string(capacity) + " lines";
    throw door::DoorError(door::kSubscriptOutOfRange, editText, editText);
  }
  // The move is needed: a member of a parameter is not moved by a plain return, and the list would
  // be copied.
  return std::move(text.lines);
}

}  // namespace

const std::string& QuestionFileKey() {
  static const std::string key(kBuildKey);
  return key;
}

// The key starts again at each line, so a line can be unscrambled without its neighbours. With the
// key character '!' (33), 'A' (65) becomes 65 XOR 33 XOR 128 = 224, and 224 XOR 33 XOR 128 is 65
// again.
void ScrambleText(std::string& line, std::string_view key) {
  // An empty key would make the index below a division by zero.
  if (key.empty()) return;
  for (size_t i = 0; i < line.size(); ++i) {
    line[i] = static_cast<char>(static_cast<unsigned char>(line[i]) ^
                                static_cast<unsigned char>(key[i % key.size()]) ^ 0x80);
  }
}

std::string Scrambled(std::string_view line, std::string_view key) {
  std::string text(line);
  ScrambleText(text, key);
  return text;
}

std::vector<std::string> SplitFileLines(std::string_view bytes, size_t capacity,
                                        Overflow overflow) {
  return LinesHeld(door::SplitBoundedText(bytes, QuestionLineRules(capacity)), kQuestionFileName,
                   capacity, overflow);
}

std::vector<std::string> ReadFileLines(const std::string& path, size_t capacity,
                                       Overflow overflow) {
  return LinesHeld(door::ReadBoundedDataFile(path, QuestionLineRules(capacity)).text, path,
                   capacity, overflow);
}

BonusQuestion QuestionAt(const std::vector<std::string>& storedLines, int index) {
  BonusQuestion question;
  // Question 1 starts at position 0, question 3 at 12. Of 14 stored lines question 3 gets
  // positions 12 and 13, and its other four lines stay empty.
  const size_t first = static_cast<size_t>(kLinesPerQuestion) * static_cast<size_t>(index - 1);
  for (size_t i = 0; i < question.lines.size(); ++i) {
    if (first + i < storedLines.size()) {
      question.lines[i] = Scrambled(storedLines[first + i], QuestionFileKey());
    }
  }
  return question;
}

std::string JoinFileLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The lines go after whatever the file ends with, so QuestionAt finds the question only if the
// file holds whole questions and its last line is ended.
void AppendQuestion(const std::string& path, const BonusQuestion& question) {
  std::vector<std::string> stored;
  for (const std::string& line : question.lines) {
    stored.push_back(Scrambled(line, QuestionFileKey()));
  }
  door::AppendToFile(path, JoinFileLines(stored));
}

void RewriteScrambled(const std::string& path, const std::vector<std::string>& lines) {
  std::vector<std::string> changed;
  changed.reserve(lines.size());
  for (const std::string& line : lines) changed.push_back(Scrambled(line, QuestionFileKey()));
  door::ReplaceFile(path, JoinFileLines(changed));
}

// Refuse matters here: with StopReading the lines beyond the capacity would be lost in the
// rewrite.
void ToggleQuestionFile(const std::string& path) {
  RewriteScrambled(path, ReadFileLines(path, kEditorLineCapacity, Overflow::Refuse));
}

}  // namespace bonus
