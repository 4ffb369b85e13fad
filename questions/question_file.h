// The question file TAVIEVNT.DAT: six lines per question, each line scrambled on its
// own with the question-file key, CR LF after every line. Shared by the game (which
// only reads it) and the editor qmaker (its only writer).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bonus {

inline constexpr const char* kQuestionFileName = "TAVIEVNT.DAT";
inline constexpr int kLinesPerQuestion = 6;
inline constexpr size_t kQuestionKeyLength = 25;
// Lines held when reading the whole file: the game stops reading after 500 lines and
// ignores the rest; the editor refuses a file of more than 601 lines.
inline constexpr size_t kGameLineCapacity = 500;
inline constexpr size_t kEditorLineCapacity = 601;
// The longest line a question file may hold. The editor writes at most 28 characters a
// line, and no row of the question box shows more than 76 even with a colour marker
// before each of its 29 pieces (76 + 29 x 4 = 192); a longer line is damage.
inline constexpr size_t kLongestQuestionLine = 255;

// One bonus question in file order: question lines 1 to 4, the answer, the seconds.
struct BonusQuestion {
  static constexpr int kAnswer = 4;
  static constexpr int kSeconds = 5;
  std::array<std::string, kLinesPerQuestion> lines;
  bool operator==(const BonusQuestion&) const = default;
};

// The 25-character key of this build (the TAVI_QUESTION_KEY build setting). It only
// keeps casual eyes off the answers: anyone with the program can unscramble the file.
const std::string& QuestionFileKey();
// True for exactly 25 characters, each in 33..126.
constexpr bool IsValidQuestionKey(std::string_view key) {
  if (key.size() != kQuestionKeyLength) return false;
  for (char c : key) {
    if (c < 33 || c > 126) return false;
  }
  return true;
}

// s[i] = p[i] XOR key[i mod 25] XOR 128, in place; its own inverse. An empty line or
// an empty key is left as it is.
void ScrambleText(std::string& line, std::string_view key);
std::string Scrambled(std::string_view line, std::string_view key);

// What a reader does with lines beyond its capacity.
enum class Overflow {
  StopReading,  // hold the first `capacity` lines and read no further (the game)
  Refuse,       // raise error 9 (the editor: the list would overflow)
};

// Splits file bytes into lines: CR LF ends a line (a lone LF too, for files edited on
// Linux); a last line without an ending still counts, a CR at its end kept; a DOS
// end-of-file mark (26) ends the text. Lines are returned as stored (still scrambled).
// A line longer than kLongestQuestionLine among the lines held is a damaged file, refused by
// both readers: error 9, whose record names the file and the line.
std::vector<std::string> SplitFileLines(std::string_view bytes, size_t capacity, Overflow overflow);
// Reads the file's lines as stored, no further than the lines held and their bound need
// (so a file of any size costs at most `capacity` short lines). A missing file raises 53,
// a link or anything but a regular file 64, other failures their mapped numbers
// (door::RaiseErrno); a damaged file 9, as SplitFileLines says.
std::vector<std::string> ReadFileLines(const std::string& path, size_t capacity, Overflow overflow);

// Number of complete questions in a file of `lineCount` lines.
inline int QuestionCount(size_t lineCount) {
  return static_cast<int>(lineCount / 6);
}
// Question `index` (1-based) of stored lines, unscrambled; lines the file lacks are empty.
BonusQuestion QuestionAt(const std::vector<std::string>& storedLines, int index);

// The file text for lines written as given, each followed by CR LF.
std::string JoinFileLines(const std::vector<std::string>& lines);

// Appends one question (each line scrambled) in one write; a missing file is created.
void AppendQuestion(const std::string& path, const BonusQuestion& question);
// Replaces the file by `lines`, each passed through ScrambleText first: plain lines
// come out scrambled, stored lines come out plain. The old file stays whole until the
// new one is complete (door::ReplaceFile).
void RewriteScrambled(const std::string& path, const std::vector<std::string>& lines);
// Reads the file (at most 601 lines, else error 9 and nothing written) and rewrites it
// with every line passed through ScrambleText once: a scrambled file becomes plain text
// and a plain one scrambled.
void ToggleQuestionFile(const std::string& path);

}  // namespace bonus
