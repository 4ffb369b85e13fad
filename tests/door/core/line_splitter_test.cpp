// The line splitter under the text-file readers: the rules each reader sets (the DOS
// end-of-file mark, a CR ending the text, the count and length bounds), the same lines
// wherever the reads split the bytes.
#include "door/core/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door {
namespace {

using Lines = std::vector<std::string>;

// The rules of the three readers: the text files of file_ops (drop file, configuration,
// hint file), the question file and the player file.
constexpr LineRules kTextFile{.maxLines = 20, .maxLineLength = 4};
constexpr LineRules kQuestionFile{.dropLastLineCr = false, .maxLines = 3};
constexpr LineRules kPlayerFile{.endOfFileMark = false};
// Bounded as the player and question files are: a line beyond the bound ends the text.
constexpr LineRules kBounded{
    .endOfFileMark = false, .maxLines = 3, .maxLineLength = 4, .endAtLongLine = true};
constexpr LineRules kBoundedKeepingCr{
    .dropLastLineCr = false, .maxLineLength = 4, .endAtLongLine = true};

struct SplitCase {
  const char* name;
  LineRules rules;
  std::string bytes;
  Lines lines;
  bool ended = false;       // Feed said the text ended before the bytes did
  bool overflowed = false;  // a byte came beyond the last line held
  size_t longLine = 0;      // the first line longer than the bound
};

std::vector<SplitCase> SplitCases() {
  using namespace std::string_literals;
  return {
      {"CR LF, LF and a last line without one",
       kPlayerFile,
       "one\r\ntwo\nsix",
       {"one", "two", "six"}},
      {"a lone CR is text", kPlayerFile, "a\rb\r\n", {"a\rb"}},
      {"one CR before LF goes", kPlayerFile, "a\r\r\n", {"a\r"}},
      {"empty lines", kPlayerFile, "\n\r\n", {"", ""}},
      {"nothing", kPlayerFile, "", {}},
      {"a CR ending the text goes", kTextFile, "ab\r", {"ab"}},
      {"a CR ending the text stays", kQuestionFile, "ab\r", {"ab\r"}},
      {"the mark ends the text",
       kTextFile,
       "ab\r\x1a"
       "cd\n",
       {"ab"},
       true},
      {"the mark ends it, the CR stays",
       kQuestionFile,
       "ab\r\x1a"
       "cd\n",
       {"ab\r"},
       true},
      {"the mark is text",
       kPlayerFile,
       "ab\r\x1a"
       "cd",
       {"ab\r\x1a"
        "cd"}},
      {"a mark first: no line",
       kQuestionFile,
       "\x1a"
       "ab",
       {},
       true},
      {"lines up to the count", kQuestionFile, "a\nb\nc\n", {"a", "b", "c"}},
      {"a byte beyond the count", kQuestionFile, "a\nb\nc\nd", {"a", "b", "c"}, true, true},
      {"an empty line beyond it", kQuestionFile, "a\nb\nc\n\n", {"a", "b", "c"}, true, true},
      {"a mark beyond it is no line",
       kQuestionFile,
       "a\nb\nc\n\x1a"
       "d",
       {"a", "b", "c"},
       true},
      {"no line at all wanted", {.maxLines = 0}, "a", {}, true, true},
      {"a line at the bound", kTextFile, "abcd\r\n", {"abcd"}},
      {"a CR right at the bound goes", kTextFile, "abcd\r", {"abcd"}},
      {"longer lines are cut", kTextFile, "abcdef\r\nabcde", {"abcd", "abcd"}, false, false, 1},
      {"a CR within the bound is kept", kTextFile, "ab\r\r\n", {"ab\r"}},
      {"a CR beyond the bound is cut", kTextFile, "abcd\r\r\n", {"abcd"}, false, false, 1},
      {"cut and counted", {.maxLines = 1, .maxLineLength = 2}, "abc\nd", {"ab"}, true, true, 1},
      {"the first long line is named",
       kTextFile,
       "ab\nabcde\nabcdef",
       {"ab", "abcd", "abcd"},
       false,
       false,
       2},
      {"at the bound is no long line", kBounded, "abcd\r\nabcd\nabcd\r", {"abcd", "abcd", "abcd"}},
      {"one byte over ends the text", kBounded, "ab\nabcde\nnever", {"ab", "abcd"}, true, false, 2},
      {"a CR beyond the bound is a byte over", kBounded, "abcd\r\r\nx", {"abcd"}, true, false, 1},
      {"a byte over as the text ends", kBounded, "a\nabcde", {"a", "abcd"}, false, false, 2},
      {"so is a CR kept in a last line", kBoundedKeepingCr, "abcd\r", {"abcd"}, false, false, 1},
      {"a line beyond the count comes first",
       kBounded,
       "a\nb\nc\nabcdef",
       {"a", "b", "c"},
       true,
       true},
      {"an endless line is cut at once", kBounded, std::string(40, 'x'), {"xxxx"}, true, false, 1},
  };
}

struct Split {
  Lines lines;
  bool ended = false;
  bool overflowed = false;
  size_t longLine = 0;
};

// Feeds the bytes in pieces of `piece` bytes (0: all at once).
Split SplitInPieces(const SplitCase& c, size_t piece) {
  LineSplitter splitter(c.rules);
  Split split;
  std::string_view rest = c.bytes;
  while (!rest.empty()) {
    const size_t size = piece == 0 ? rest.size() : std::min(piece, rest.size());
    if (!splitter.Feed(rest.substr(0, size))) {
      split.ended = true;
      break;
    }
    rest.remove_prefix(size);
  }
  split.overflowed = splitter.Overflowed();
  split.lines = splitter.Finish();
  split.longLine = splitter.LongLine();  // a last line without an LF ends with the text
  return split;
}

TEST(LineSplitter, EachReadersRulesWhereverTheReadsSplitTheBytes) {
  for (const SplitCase& c : SplitCases()) {
    for (size_t piece = 0; piece <= c.bytes.size(); ++piece) {
      const Split split = SplitInPieces(c, piece);
      EXPECT_EQ(split.lines, c.lines) << c.name << ", pieces of " << piece;
      EXPECT_EQ(split.ended, c.ended) << c.name << ", pieces of " << piece;
      EXPECT_EQ(split.overflowed, c.overflowed) << c.name << ", pieces of " << piece;
      EXPECT_EQ(split.longLine, c.longLine) << c.name << ", pieces of " << piece;
    }
    const SplitText text = SplitBoundedText(c.bytes, c.rules);
    EXPECT_EQ(text.lines, c.lines) << c.name;
    EXPECT_EQ(text.tooManyLines, c.overflowed) << c.name;
    EXPECT_EQ(text.longLine, c.longLine) << c.name;
    EXPECT_EQ(text.BeyondBounds(), c.overflowed || c.longLine != 0) << c.name;
  }
}

// A reader stops reading once the splitter ends: an endless line costs no more than its
// bound and one byte, however much of it comes.
TEST(LineSplitter, ALongLineEndsTheTextAsSoonAsItIsSeen) {
  LineSplitter splitter(kBounded);
  EXPECT_TRUE(splitter.Feed("abcd"));
  EXPECT_TRUE(splitter.Feed("\r")) << "a CR at the bound may still end the line";
  EXPECT_EQ(splitter.LongLine(), 0u);
  EXPECT_FALSE(splitter.Feed("x")) << "a byte beyond the CR makes it longer than the bound";
  EXPECT_EQ(splitter.LongLine(), 1u);
  EXPECT_FALSE(splitter.Feed("\nmore")) << "nothing is taken after the end";
  EXPECT_EQ(splitter.Finish(), (Lines{"abcd"}));
}

TEST(LineSplitter, IsFullAsSoonAsTheLastLineHeldEnds) {
  LineSplitter splitter({.maxLines = 2});
  EXPECT_TRUE(splitter.Feed("a\nb"));
  EXPECT_FALSE(splitter.Full()) << "the second line has not ended";
  EXPECT_TRUE(splitter.Feed("\n"));
  EXPECT_TRUE(splitter.Full());
  EXPECT_FALSE(splitter.Overflowed()) << "nothing came beyond it yet";
  EXPECT_EQ(splitter.Finish(), (Lines{"a", "b"}));
}

}  // namespace
}  // namespace door
