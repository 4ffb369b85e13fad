#include "questions/question_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/runtime/errors.h"
#include "testing/harness.h"

namespace bonus {
namespace {

using door::testing::ErrorNumberOf;
using door::testing::TempWorkDir;
using Lines = std::vector<std::string>;

// The letters A to Y in order, so the key character at any place is easy to work out: place 1 is
// 'A', place 25 is 'Y'.
const std::string kTestKey = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// Takes ints because values such as 0xA0 would be a narrowing error in a braced list of char where
// char is signed.
std::string Bytes(std::initializer_list<int> codes) {
  std::string text;
  for (int code : codes) text.push_back(static_cast<char>(code));
  return text;
}

TEST(ScrambleText, XorsEachByteWithTheKeyAndWithTheHighBit) {
  struct Case {
    std::string plain;
    std::string stored;
  };
  const Case cases[] = {
      // 'a' ^ 'A' ^ 128 = 0xA0; 'b' ^ 'B' ^ 128 = 0xA0.
      {"ab", Bytes({0xA0, 0xA0})},
      // A character equal to the key character at its place is stored as 128.
      {"ABC", Bytes({0x80, 0x80, 0x80})},
      // The key starts again after 25 characters: the 26th meets 'A' again.
      {kTestKey + "A", std::string(26, '\x80')},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scrambled(c.plain, kTestKey), c.stored) << c.plain;
    // Each XOR cancels itself when applied again: 0xA0 ^ 'A' ^ 128 is 0x61, which is 'a'.
    EXPECT_EQ(Scrambled(c.stored, kTestKey), c.plain) << "not its own inverse for " << c.plain;
  }
}

TEST(ScrambleText, AnEmptyKeyLeavesTheLineAlone) {
  std::string line = "What is 6 x 7?";
  // Without a key even the high bit stays clear: 'W' remains 0x57 and does not become 0xD7.
  ScrambleText(line, "");
  EXPECT_EQ(line, "What is 6 x 7?");
}

// Two 7-bit characters XORed stay below 128, and the high bit then lifts the result to 128 or
// more. A stored byte can therefore never be CR, LF or 0x1A, which would otherwise end a line or
// the whole text too early.
TEST(ScrambleText, SevenBitTextIsStoredInTheUpperHalfAtItsOwnLength) {
  const std::string plain28 = "Which planet has rings?  ab";
  const std::string plain = plain28 + "c";  // 28 characters
  // At 28 characters the line is longer than the 25-character key, so its last three meet the
  // start of the key again.
  ASSERT_EQ(plain.size(), 28u);
  for (const std::string& line : {plain, std::string("A short one"), std::string(" ")}) {
    const std::string stored = Scrambled(line, QuestionFileKey());
    EXPECT_EQ(stored.size(), line.size());
    // The cast is needed where char is signed: 0xA0 would compare as -96.
    for (char c : stored) EXPECT_GE(static_cast<unsigned char>(c), 128) << line;
    EXPECT_EQ(Scrambled(stored, QuestionFileKey()), line);
  }
}

// A key has exactly 25 characters, each from 33 to 126. Being 7-bit, such a key can't clear the
// high bit that scrambling sets.
TEST(QuestionFileKey, TheBuildKeyIsTwentyFivePrintableCharacters) {
  EXPECT_TRUE(IsValidQuestionKey(QuestionFileKey()));
  struct Case {
    std::string key;
    bool valid;
  };
  // The blank and the 0x7F each take the place of 'M', so those keys still have 25 characters and
  // fail for that character alone.
  const Case cases[] = {
      {kTestKey, true},
      {kTestKey.substr(0, 24), false},
      {kTestKey + "Z", false},
      {"ABCDEFGHIJKL NOPQRSTUVWXY", false},  // a blank is not allowed
      {"ABCDEFGHIJKL\x7fNOPQRSTUVWXY", false},
      {"!~CDEFGHIJKLMNOPQRSTUVWXY", true},  // 33 and 126 are the ends of the range
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidQuestionKey(c.key), c.valid) << c.key;
}

TEST(SplitFileLines, CrLfEndsALineAndALastLineWithoutEndingCounts) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\r\ntwo", {"one", "two"}},
      {"\r\n\r\n", {"", ""}},
      {"one\ntwo\r\n", {"one", "two"}},  // a file edited on Linux
      {"one\rtwo\r\n", {"one\rtwo"}},    // a lone CR is text
      {"one\r\ntwo\x1a"
       "three\r\n",
       {"one", "two"}},  // the DOS end-of-file mark
  };
  for (const Case& c : cases) {
    // Ten lines are more than any case has, so the overflow rule plays no part here.
    EXPECT_EQ(SplitFileLines(c.bytes, 10, Overflow::Refuse), c.lines);
  }
}

TEST(SplitFileLines, CapacityStopsOrRefuses) {
  EXPECT_EQ(SplitFileLines("a\r\nb\r\nc\r\n", 2, Overflow::StopReading), (Lines{"a", "b"}));
  EXPECT_EQ(SplitFileLines("a\r\nb\r\n", 2, Overflow::Refuse), (Lines{"a", "b"}));
  // The third line counts as too many even when it has no ending, and in the next check even when
  // it is empty.
  EXPECT_EQ(ErrorNumberOf([] { SplitFileLines("a\r\nb\r\nc", 2, Overflow::Refuse); }), 9);
  EXPECT_EQ(ErrorNumberOf([] { SplitFileLines("a\r\nb\r\n\r\n", 2, Overflow::Refuse); }), 9);
}

// Where the question file's lines part from the other text files: a CR that ends the text
// stays in its line, even before the end-of-file mark.
TEST(SplitFileLines, ACrThatEndsTheTextIsKept) {
  EXPECT_EQ(SplitFileLines("one\r\ntwo\r", 10, Overflow::Refuse), (Lines{"one", "two\r"}));
  EXPECT_EQ(SplitFileLines("one\r\x1a", 10, Overflow::Refuse), (Lines{"one\r"}));
}

// Builds the expected file from plain lines. The CR LF is added after scrambling, so line ends
// stay readable without the key.
std::string StoredFile(const Lines& plainLines) {
  std::string text;
  for (const std::string& line : plainLines) text += Scrambled(line, QuestionFileKey()) + "\r\n";
  return text;
}

// Numbering starts at 1, so the text of the last line read also tells how many lines came before
// it.
Lines NumberedLines(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// `count` numbered lines, padded so that with their CR LF they fill exactly `bytes` bytes,
// then `more` numbered lines after them.
Lines LinesFilling(int count, size_t bytes, int more) {
  const size_t each = bytes / static_cast<size_t>(count);
  Lines lines = NumberedLines(count + more);
  for (int i = 0; i < count; ++i) {
    const size_t length = each - 2 + (i == count - 1 ? bytes % static_cast<size_t>(count) : 0);
    std::string& line = lines[static_cast<size_t>(i)];
    line.resize(length, '.');
  }
  return lines;
}

TEST(ReadFileLines, CapacitiesOfTheGameAndTheEditor) {
  TempWorkDir dir;
  constexpr size_t kReadBuffer = 65536;  // the reader's: a look past the last line read
  struct Case {
    Lines lines;
    Overflow overflow;
    size_t capacity;
    size_t expectedLines;  // 0 with expectedError
    int expectedError;
  };
  const Case cases[] = {
      {NumberedLines(13), Overflow::StopReading, kGameLineCapacity, 13, 0},
      {NumberedLines(501), Overflow::StopReading, kGameLineCapacity, 500, 0},
      {NumberedLines(601), Overflow::Refuse, kEditorLineCapacity, 601, 0},
      {NumberedLines(602), Overflow::Refuse, kEditorLineCapacity, 0, 9},
      // Over 64 KiB, the last line held ending just where one read of the file ends: only
      // the look past it, in the next read, sees the line beyond the capacity.
      {LinesFilling(601, kReadBuffer, 1), Overflow::Refuse, kEditorLineCapacity, 0, 9},
      {LinesFilling(601, kReadBuffer, 0), Overflow::Refuse, kEditorLineCapacity, 601, 0},
      {LinesFilling(601, kReadBuffer - 1, 1), Overflow::Refuse, kEditorLineCapacity, 0, 9},
      {LinesFilling(500, kReadBuffer, 1), Overflow::StopReading, kGameLineCapacity, 500, 0},
  };
  for (const Case& c : cases) {
    const std::string stored = StoredFile(c.lines);
    dir.Write(kQuestionFileName, stored);
    Lines read;
    const int error =
        ErrorNumberOf([&] { read = ReadFileLines(kQuestionFileName, c.capacity, c.overflow); });
    const std::string label =
        std::to_string(c.lines.size()) + " lines, " + std::to_string(stored.size()) + " bytes";
    EXPECT_EQ(error, c.expectedError) << label;
    EXPECT_EQ(read.size(), c.expectedLines) << label;
    if (!read.empty()) {
      EXPECT_EQ(Scrambled(read.back(), QuestionFileKey()), c.lines[read.size() - 1]) << label;
    }
  }
  EXPECT_EQ(QuestionCount(13), 2);
  EXPECT_EQ(QuestionCount(5), 0);
  EXPECT_EQ(QuestionCount(500), 83);
}

// No question file holds a line longer than 255 characters (the editor writes 28 at most):
// one that does is damaged, and both readers refuse it with error 9 naming the line. The
// game's reader stops at its 500 lines, so damage beyond them is never seen; a sparse
// file of 2 GB (no disk space) is read no further than its first line's bound.
TEST(ReadFileLines, ALineBeyondTheBoundIsADamagedFile) {
  const std::string longest(kLongestQuestionLine, 'q');
  const std::string line2 = "TAVIEVNT.DAT: damaged: line 2 is longer than 255 characters";
  struct Case {
    std::string what;
    Lines lines;
    bool hugeHole;           // 2 GB of zeros after the lines
    std::string gameDamage;  // the EditText of error 9 for the game's reader; empty: read
    std::string editorDamage;
  };
  // The long line is the first one past the game's capacity: the game returns its 500 lines, while
  // the editor reads on and meets the damage.
  Lines fiveHundredThenLong = NumberedLines(500);
  fiveHundredThenLong.push_back(longest + "q");
  const Case cases[] = {
      {"a line of 255", {"a", longest, "c"}, false, "", ""},
      {"a line of 256", {"a", longest + "q", "c"}, false, line2, line2},
      {"the first line 2 GB of zeros",
       {},
       true,
       "TAVIEVNT.DAT: damaged: line 1 is longer than 255 characters",
       "TAVIEVNT.DAT: damaged: line 1 is longer than 255 characters"},
      {"2 GB of zeros after six lines", NumberedLines(6), true,
       "TAVIEVNT.DAT: damaged: line 7 is longer than 255 characters",
       "TAVIEVNT.DAT: damaged: line 7 is longer than 255 characters"},
      {"line 501 of 256", fiveHundredThenLong, false, "",
       "TAVIEVNT.DAT: damaged: line 501 is longer than 255 characters"},
  };
  struct Reader {
    size_t capacity;
    Overflow overflow;
  };
  for (const Case& c : cases) {
    TempWorkDir dir;
    const std::string bytes = StoredFile(c.lines);
    dir.Write(kQuestionFileName, bytes);
    // Growing a file this way fills it with zeros. The uintmax_t makes the shift safe, as 2 << 30
    // doesn't fit a 32-bit int.
    if (c.hugeHole) std::filesystem::resize_file(kQuestionFileName, uintmax_t{2} << 30);
    for (const Reader reader : {Reader{kGameLineCapacity, Overflow::StopReading},
                                Reader{kEditorLineCapacity, Overflow::Refuse}}) {
      const bool game = reader.overflow == Overflow::StopReading;
      const std::string& damage = game ? c.gameDamage : c.editorDamage;
      const std::string label = c.what + (game ? ", the game" : ", the editor");
      std::vector<std::function<Lines()>> reads = {
          [&] { return ReadFileLines(kQuestionFileName, reader.capacity, reader.overflow); }};
      // The string in memory has no hole, so only the file reader can be tried on those cases.
      // Elsewhere both functions must agree.
      if (!c.hugeHole) {
        reads.push_back([&] { return SplitFileLines(bytes, reader.capacity, reader.overflow); });
      }
      for (const auto& read : reads) {
        try {
          const Lines lines = read();
          // Getting here means nothing was raised, which is right only if no damage was expected
          // for this reader.
          EXPECT_TRUE(damage.empty()) << label;
          EXPECT_EQ(lines.size(), std::min(c.lines.size(), reader.capacity)) << label;
        } catch (const door::DoorError& error) {
          EXPECT_EQ(error.Number(), 9) << label;
          EXPECT_EQ(error.EditText(), damage) << label;
        }
      }
    }
  }
}

TEST(ReadFileLines, AMissingFileRaisesFileNotFound) {
  // Nothing is written, so the name is looked up in a fresh directory and no file from elsewhere
  // can be found.
  TempWorkDir dir;
  EXPECT_EQ(ErrorNumberOf([] { ReadFileLines(kQuestionFileName, 500, Overflow::StopReading); }),
            53);
}

TEST(QuestionAt, TakesTheSixLinesOfTheQuestionAndBlanksWhatIsMissing) {
  const Lines plain = {"q1", "q2", "q3", "q4", "answer", " 5", "r1", "r2", "r3"};
  Lines stored;
  for (const std::string& line : plain) stored.push_back(Scrambled(line, QuestionFileKey()));
  EXPECT_EQ(QuestionAt(stored, 1).lines,
            (std::array<std::string, 6>{"q1", "q2", "q3", "q4", "answer", " 5"}));
  EXPECT_EQ(QuestionAt(stored, 2).lines,
            (std::array<std::string, 6>{"r1", "r2", "r3", "", "", ""}));
}

TEST(AppendQuestion, CreatesTheFileAndAddsSixScrambledLinesAtTheEnd) {
  TempWorkDir dir;
  const std::string longest(28, 'x');
  // Empty lines are stored as a bare CR LF. They must not be dropped, or every later line would
  // move to another place in its question.
  BonusQuestion first{{"What is 6 x 7?", longest, "", "Answer: ", "", " 5"}};  // empty answer
  BonusQuestion second{{"a", "b", "c", "d", "e", " 2.5"}};
  AppendQuestion(kQuestionFileName, first);
  EXPECT_EQ(dir.Read(kQuestionFileName),
            StoredFile({"What is 6 x 7?", longest, "", "Answer: ", "", " 5"}));
  AppendQuestion(kQuestionFileName, second);

  const Lines stored = ReadFileLines(kQuestionFileName, kGameLineCapacity, Overflow::StopReading);
  ASSERT_EQ(stored.size(), 12u);
  EXPECT_EQ(stored[1].size(), 28u);
  EXPECT_EQ(QuestionAt(stored, 1), first);
  EXPECT_EQ(QuestionAt(stored, 2), second);
}

TEST(ToggleQuestionFile, TurnsAPlainFileScrambledAndBackByteForByte) {
  TempWorkDir dir;
  const Lines plain = {"Who wrote Hamlet?", "", "", "Name: ", "Shakespeare", " 9"};
  dir.Write(kQuestionFileName, JoinFileLines(plain));
  // One function serves both directions because scrambling twice gives the text back; it needn't
  // know which state the file is in.
  ToggleQuestionFile(kQuestionFileName);
  EXPECT_EQ(dir.Read(kQuestionFileName), StoredFile(plain));
  ToggleQuestionFile(kQuestionFileName);
  EXPECT_EQ(dir.Read(kQuestionFileName), JoinFileLines(plain));
}

// At 602 lines the file is one over the editor's capacity. The error has to come before any
// writing, or the lines beyond it would be lost.
TEST(ToggleQuestionFile, AFileTooLongForTheEditorIsLeftAsItWas) {
  TempWorkDir dir;
  const std::string original = StoredFile(NumberedLines(602));
  dir.Write(kQuestionFileName, original);
  EXPECT_EQ(ErrorNumberOf([] { ToggleQuestionFile(kQuestionFileName); }), 9);
  EXPECT_EQ(dir.Read(kQuestionFileName), original);
}

TEST(RewriteScrambled, WritesTheKeptPlainLinesScrambled) {
  TempWorkDir dir;
  dir.Write(kQuestionFileName, StoredFile(NumberedLines(12)));
  // Takes plain lines and replaces the whole content: the twelve old lines are gone, not followed
  // by the new ones.
  RewriteScrambled(kQuestionFileName, {"kept 1", "kept 2"});
  EXPECT_EQ(dir.Read(kQuestionFileName), StoredFile({"kept 1", "kept 2"}));
  // Keeping no lines leaves an empty file and doesn't delete it, so a later read finds no lines
  // instead of raising error 53.
  RewriteScrambled(kQuestionFileName, {});
  EXPECT_TRUE(dir.Exists(kQuestionFileName));
  EXPECT_EQ(dir.Read(kQuestionFileName), "");
}

}  // namespace
}  // namespace bonus
