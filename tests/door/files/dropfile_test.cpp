// Drop files: the type by name, numbers, the caller's name field, reading lines of any
// ending safely, and the fields each format gives.
#include "door/core/dropfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/files/file_ops.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::ErrorNumberOf;
using testing::TempWorkDir;

// The line endings the test files are written with. CrLfTrailingEmptyLine adds one more CR LF
// after the last line, so the file ends in an empty line. LfNoLastEnding leaves the last line
// unterminated, which a reader must still count as a line.
enum class Ending { CrLf, Lf, CrLfTrailingEmptyLine, LfNoLastEnding };

// A drop file of `count` lines: line n holds `given[n]` when given, else "x".
std::string DropFileText(int count, const std::vector<std::pair<int, std::string>>& given,
                         Ending ending) {
  // Lines a case does not name hold "x", so a parser that looks one line too far up or down meets
  // a value that is neither the expected name nor a number.
  std::vector<std::string> lines(static_cast<size_t>(count), "x");
  for (const auto& [number, text] : given) lines[static_cast<size_t>(number - 1)] = text;
  const std::string end =
      ending == Ending::CrLf || ending == Ending::CrLfTrailingEmptyLine ? "\r\n" : "\n";
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // Only the last line can go without its ending: with 20 lines and LfNoLastEnding, 19 line
    // feeds are written.
    if (i + 1 < lines.size() || ending != Ending::LfNoLastEnding) text += end;
  }
  // The last line already has its own CR LF, so this second one makes an empty line count + 1.
  if (ending == Ending::CrLfTrailingEmptyLine) text += "\r\n";
  return text;
}

// Only the last component of the path decides, compared without regard to case. A name of no known
// format, or an empty path, gives None rather than an error.
TEST(DropFileKindTest, TheFileNameChoosesTheTypeInAnyCase) {
  const struct {
    const char* path;
    DropFileKind kind;
  } cases[] = {
      {"/bbs/node1/DOOR.SYS", DropFileKind::DoorSys},
      {"/bbs/node1/door.sys", DropFileKind::DoorSys},
      {"DORINFO1.DEF", DropFileKind::DorInfo},
      {"/bbs/dorinfoA.def", DropFileKind::DorInfo},
      {"/bbs/SFDoors.Dat", DropFileKind::SfDoors},
      {"/bbs/temp/door32.sys", DropFileKind::Door32},
      {"/bbs/node1/BBSDEV.DRP", DropFileKind::BbsDev},
      {"bbsdev.drp", DropFileKind::BbsDev},
      {"/bbs/CHAIN.TXT", DropFileKind::None},
      {"/bbs/DOOR.SYS/chain.txt", DropFileKind::None},  // a directory's name does not count
      {"", DropFileKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(DropFileKindFromPath(c.path), c.kind) << c.path;
}

// Blanks before the number and text after it are ignored, and text without a leading number gives
// 0. Halves go up here ("0.5" gives 1), and a value too large for an int stops at INT_MAX or
// INT_MIN instead of overflowing.
TEST(DropFileNumberTest, LeadingDecimalNumberRoundedToTheNearest) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"45", 45},
      {" 45", 45},
      {"", 0},
      {"abc", 0},
      {"45.6", 46},
      {"45.4", 45},
      {"0.5", 1},
      {"-1", -1},
      {"12 minutes", 12},
      {"  7\t", 7},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(DropFileNumber(c.text), c.value) << '"' << c.text << '"';
}

// The field is 20 bytes for every input: longer names are cut, shorter ones padded with blanks. A
// control character turns into a blank instead of vanishing, so "EVIL", ESC, "[2J", BEL, DEL gives
// "EVIL [2J" and twelve blanks. The case with a NUL passes its length of 8, since a plain literal
// would end at the NUL.
TEST(CallerNameFieldTest, TwentyCharactersWithoutControlCharacters) {
  const struct {
    std::string name;
    std::string field;
  } cases[] = {
      {"JOHN SMITH", "JOHN SMITH          "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
      {"", std::string(20, ' ')},
      {"EVIL\x1b[2J\x07\x7f", "EVIL [2J            "},
      {std::string("NUL\0NAME", 8), "NUL NAME            "},
      {"M\x9aLLER", "M\x9aLLER              "},  // code page 437 letters stay
  };
  for (const auto& c : cases) EXPECT_EQ(CallerNameField(c.name), c.field);
}

// Each format written the way boards write it, read back through ReadTextLines.
TEST(ParseDropFileTest, EachFormatGivesPortNameAndMinutes) {
  const struct {
    const char* fileName;
    // Lines in the file, which may be more than the parser needs: DOOR.SYS appears with 20, 31 and
    // 52 lines and must read the same way.
    int lineCount;
    std::vector<std::pair<int, std::string>> lines;
    Ending ending;
    int port;
    const char* name;
    int minutes;
  } cases[] = {
      {"DOOR.SYS",
       31,
       {{1, "COM1:"}, {10, "JOHN SMITH"}, {19, " 45"}},
       Ending::CrLf,
       1,
       "JOHN SMITH",
       45},
      {"door.sys", 52, {{1, "COM0:"}, {10, "Sysop"}, {19, ""}}, Ending::Lf, 0, "Sysop", 0},
      {"DOOR.SYS",
       20,
       {{1, "COM2:"}, {10, "Ann"}, {19, "60.5"}},
       Ending::LfNoLastEnding,
       2,
       "Ann",
       61},
      {"DORINFO1.DEF",
       13,
       {{4, "COM2"}, {7, "JOHN"}, {8, "SMITH"}, {12, "30"}},
       Ending::CrLf,
       2,
       "JOHN SMITH",
       30},
      {"dorinfo2.def",
       12,
       {{4, "0"}, {7, "JANE"}, {8, "DOE"}, {12, " 9"}},
       Ending::CrLfTrailingEmptyLine,
       0,
       "JANE DOE",
       9},
      {"SFDOORS.DAT", 32, {{2, "Jane Doe"}, {6, "3"}, {7, "58"}}, Ending::Lf, 3, "Jane Doe", 58},
      {"DOOR32.SYS",
       11,
       {{1, "2"}, {2, "5"}, {6, "James Coyle"}, {7, "g00r00"}, {9, "58"}},
       Ending::CrLfTrailingEmptyLine,
       1,
       "g00r00",
       58},
      {"door32.sys",
       11,
       {{1, "0"}, {2, "-1"}, {6, "James Coyle"}, {7, "  "}, {9, "32699"}},
       Ending::Lf,
       0,
       "James Coyle",
       32699},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // A new directory for each case, because several cases share a file name. The bare names below
    // are found only while this object lives.
    TempWorkDir dir;
    dir.Write(c.fileName, DropFileText(c.lineCount, c.lines, c.ending));
    const DropFileKind kind = DropFileKindFromPath(c.fileName);
    // The read stops at the number of lines the format needs, so extra lines and a trailing empty
    // one never reach the parser.
    const auto lines = ReadTextLines(c.fileName, static_cast<size_t>(DropFileLineCount(kind)));
    // Fatal, because ParseDropFile raises error 62 when given too few lines, which would hide that
    // the reading was at fault.
    ASSERT_EQ(lines.size(), static_cast<size_t>(DropFileLineCount(kind)));
    const DropFileInfo info = ParseDropFile(kind, lines);
    EXPECT_EQ(info.comPort, c.port);
    EXPECT_EQ(info.userName, c.name);
    EXPECT_EQ(info.minutesLeft, c.minutes);
  }
}

TEST(ParseDropFileTest, Door32GivesCommTypeAndHandle) {
  std::vector<std::string> lines(9, "");
  lines[0] = "1";
  lines[1] = "17";
  lines[5] = "Real Name";
  const DropFileInfo info = ParseDropFile(DropFileKind::Door32, lines);
  EXPECT_EQ(info.door32CommType, 1);
  EXPECT_EQ(info.door32Handle, 17);
  EXPECT_EQ(info.comPort, 1);
  EXPECT_EQ(info.userName, "Real Name");
}

// The sample of a BBSDEV.DRP as a board writes it (UTF-8, CR LF), with lines replaced.
std::vector<std::string> BbsDevLines(const std::vector<std::pair<int, std::string>>& given = {}) {
  // A complete file of 19 lines, so that a test changes just the lines it is about. The position
  // gives a line its meaning: inserting one here would shift the numbers the tests pass in.
  std::vector<std::string> lines = {"1.0",
                                    "socket",
                                    "5",
                                    "Example User",
                                    "550e8400-e29b-41d4-a716-446655440000",
                                    "80",
                                    "25",
                                    "Y",
                                    "N",
                                    "1.332",
                                    "2026-08-29T20:00:00Z",
                                    "IBM437",
                                    "en-US",
                                    "Synchronet 3.21",
                                    "Example Board",
                                    "Example Sysop",
                                    "90",
                                    "1",
                                    "Y"};
  // Replaces lines by number, counted from 1 to 19; nothing checks the range.
  for (const auto& [number, text] : given) lines[static_cast<size_t>(number - 1)] = text;
  return lines;
}

TEST(ParseDropFileTest, BbsDevGivesLinkNameSizeLogoffCharsetAndNode) {
  TempWorkDir dir;
  std::string text;
  for (const std::string& line : BbsDevLines()) text += line + "\r\n";
  dir.Write("BBSDEV.DRP", text);
  const DropFileKind kind = DropFileKindFromPath("BBSDEV.DRP");
  const DropFileInfo info = ParseDropFile(
      kind, ReadTextLines("BBSDEV.DRP", static_cast<size_t>(DropFileLineCount(kind))));
  EXPECT_EQ(info.bbsDevVersion, "1.0");
  EXPECT_EQ(info.bbsDevLink, BbsDevLink::Socket);
  EXPECT_EQ(info.bbsDevHandle, 5);
  // The port comes from the kind of link, not from the handle: the socket is descriptor 5, yet the
  // port is 1.
  EXPECT_EQ(info.comPort, 1);
  EXPECT_EQ(info.userName, "Example User");
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.rows, 25);
  EXPECT_FALSE(info.noDeadline);
  EXPECT_EQ(info.logoffUtc, 1'788'033'600);
  EXPECT_EQ(info.charset, "IBM437");
  EXPECT_EQ(info.node, 1);
}

TEST(ParseDropFileTest, BbsDevLinesAsBoardsWriteThem) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    // The link word is matched in any case, and a word the parser does not know gives Other
    // instead of an error.
    BbsDevLink link;
    int comPort;
    int handle;
    // In the UTF-8 case the two bytes C3 BC become the single byte 81, the three bytes of the
    // snowman are dropped, and the blank before it stays.
    std::string userName;
    // Empty when the size is unknown: both "0" and a word such as "tall" give no value, so a
    // caller never sees a screen of 0 columns.
    std::optional<int> columns;
    std::optional<int> rows;
  } cases[] = {
      {"stdio has no handle",
       {{2, "stdio"}, {3, ""}},
       BbsDevLink::Stdio,
       1,
       -1,
       "Example User",
       80,
       25},
      {"local in upper case",
       {{2, "LOCAL"}, {3, ""}},
       BbsDevLink::Local,
       0,
       -1,
       "Example User",
       80,
       25},
      {"serial descriptor",
       {{2, "serial"}, {3, "7"}},
       BbsDevLink::Serial,
       1,
       7,
       "Example User",
       80,
       25},
      {"a link the door has none of",
       {{2, "fossil"}, {3, "0"}},
       BbsDevLink::Other,
       1,
       0,
       "Example User",
       80,
       25},
      // UTF-8 names in code page 437; what it lacks is left out.
      {"name in UTF-8",
       {{4, "M\xc3\xbcller \xe2\x98\x83"}},
       BbsDevLink::Socket,
       1,
       5,
       "M\x81ller ",
       80,
       25},
      {"a wide screen", {{6, "132"}, {7, "37"}}, BbsDevLink::Socket, 1, 5, "Example User", 132, 37},
      {"sizes unknown",
       {{6, "0"}, {7, "tall"}},
       BbsDevLink::Socket,
       1,
       5,
       "Example User",
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFileInfo info = ParseDropFile(DropFileKind::BbsDev, BbsDevLines(c.lines));
    EXPECT_EQ(info.bbsDevLink, c.link);
    EXPECT_EQ(info.comPort, c.comPort);
    EXPECT_EQ(info.bbsDevHandle, c.handle);
    EXPECT_EQ(info.userName, c.userName);
    EXPECT_EQ(info.columns, c.columns);
    EXPECT_EQ(info.rows, c.rows);
  }
}

// floor((logoff - now) / 60) in UTC; no deadline is as much as a caller record holds.
TEST(BbsDevMinutesLeftTest, TheLogoffTimeLessNowInWholeMinutes) {
  constexpr int64_t kLogoff = 1'788'033'600;  // 2026-08-29T20:00:00Z
  const struct {
    const char* logoff;
    // The time is passed in, so the results do not depend on the clock of the machine.
    int64_t now;
    // Rounded down, also below zero: 5399 seconds left give 89, and one second past the logoff
    // gives -1, where a plain integer division would give 0. A blank logoff means no deadline and
    // gives 32767, but an unreadable one gives 0 minutes. The year 9999 is over four thousand
    // million minutes away, so it stops at the largest int.
    int minutes;
  } cases[] = {
      {"2026-08-29T20:00:00Z", kLogoff - 90 * 60, 90},
      {"2026-08-29T20:00:00Z", kLogoff - 90 * 60 + 1, 89},
      {"2026-08-29T20:00:00Z", kLogoff - 59, 0},
      {"2026-08-29T20:00:00Z", kLogoff, 0},
      {"2026-08-29T20:00:00Z", kLogoff + 1, -1},
      {"2026-08-29T20:00:00Z", kLogoff + 61, -2},
      {"2026-08-29T22:00:00+02:00", kLogoff - 600, 10},
      {"", kLogoff, 32767},
      {"  ", kLogoff, 32767},
      {"tomorrow", kLogoff, 0},
      {"9999-12-31T23:59:59Z", 0, 2'147'483'647},
  };
  for (const auto& c : cases) {
    const DropFileInfo info = ParseDropFile(DropFileKind::BbsDev, BbsDevLines({{11, c.logoff}}));
    EXPECT_EQ(BbsDevMinutesLeft(info, c.now), c.minutes) << '"' << c.logoff << "\" at " << c.now;
  }
}

TEST(ParseDropFileTest, AFileShorterThanItsFormatIsInputPastEnd) {
  for (const DropFileKind kind :
       {DropFileKind::DoorSys, DropFileKind::DorInfo, DropFileKind::SfDoors, DropFileKind::Door32,
        DropFileKind::BbsDev}) {
    // One line short of what the format needs; the length alone must raise the error, before any
    // value matters.
    const std::vector<std::string> lines(static_cast<size_t>(DropFileLineCount(kind) - 1), "COM1:");
    EXPECT_EQ(ErrorNumberOf([&] { ParseDropFile(kind, lines); }), 62) << static_cast<int>(kind);
  }
  // None needs no lines, so an empty list gives an empty record and no error.
  EXPECT_EQ(ParseDropFile(DropFileKind::None, {}).userName, "");
}

TEST(ReadTextLinesTest, EndingsAndTheLengthBound) {
  TempWorkDir dir;
  dir.Write("MIXED.TXT", "one\r\ntwo\nthree\r\n\r\nfive");
  // Endings may be mixed within one file, the empty line keeps its place, and "five" counts
  // although nothing ends it.
  EXPECT_EQ(ReadTextLines("MIXED.TXT", 10),
            (std::vector<std::string>{"one", "two", "three", "", "five"}));
  EXPECT_EQ(ReadTextLines("MIXED.TXT", 2), (std::vector<std::string>{"one", "two"}));

  // A megabyte line is cut to the bound and the lines after it are still found.
  dir.Write("LONG.TXT", "COM1:\r\n" + std::string(1 << 20, 'A') + "\r\nlast\r\n");
  const auto lines = ReadTextLines("LONG.TXT", 10, 4096);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], std::string(4096, 'A'));
  EXPECT_EQ(lines[2], "last");

  // A CR right at the bound is the line's end, not a kept character.
  dir.Write("EDGE.TXT", std::string(8, 'B') + "\r\n");
  // Eight characters fill the bound exactly, so the CR is the ninth byte and must be seen as part
  // of the ending.
  EXPECT_EQ(ReadTextLines("EDGE.TXT", 1, 8), std::vector<std::string>{std::string(8, 'B')});
}

TEST(ReadTextLinesTest, TheEndOfFileMarkEndsTheTextAndTheCrBeforeItGoes) {
  TempWorkDir dir;
  dir.Write("MARKED.TXT",
            "one\r\ntwo\r\x1a"
            "three\r\n");
  // The CR before the mark goes although no LF follows it, and "three", which stands after the
  // mark, is not read.
  EXPECT_EQ(ReadTextLines("MARKED.TXT", 10), (std::vector<std::string>{"one", "two"}));
  dir.Write("LASTCR.TXT", "one\r\ntwo\r");
  EXPECT_EQ(ReadTextLines("LASTCR.TXT", 10), (std::vector<std::string>{"one", "two"}));
}

TEST(ReadTextLinesTest, MissingFilesDirectoriesAndGarbage) {
  TempWorkDir dir;
  EXPECT_EQ(ErrorNumberOf([] { ReadTextLines("/no/such/DOOR.SYS", 20); }), 53);
  // A directory exists but cannot be read as text, so it gives 64 and not the 53 of a missing
  // file.
  EXPECT_EQ(ErrorNumberOf([] { ReadTextLines(".", 20); }), 64);

  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::string garbage(200'000, '\0');
  for (char& c : garbage) {
    c = static_cast<char>(random() & 0xff);
    if (c == 0x1a) c = 'Z';  // a DOS end-of-file mark would end the reading early
  }
  dir.Write("DOOR.SYS", garbage);
  const auto lines = ReadTextLines("DOOR.SYS", 20, 4096);
  // Random bytes put line ends anywhere, so only the two bounds can be checked, not the contents.
  EXPECT_LE(lines.size(), 20u);
  for (const auto& line : lines) EXPECT_LE(line.size(), 4096u);
  // Whatever it holds, interpreting it gives a sound value or error 62, never a crash.
  const int number = ErrorNumberOf([&] {
    const DropFileInfo info = ParseDropFile(DropFileKind::DoorSys, lines);
    EXPECT_EQ(CallerNameField(info.userName).size(), 20u);
  });
  EXPECT_TRUE(number == 0 || number == 62) << number;
}

TEST(ResolvePathIgnoringCaseTest, FindsTheSameNameInAnotherCase) {
  TempWorkDir dir;
  std::filesystem::create_directory(dir.Path() / "node1");
  // Empty files will do, since only their names are looked up.
  dir.Write("node1/door.sys", "");
  dir.Write("DORINFO1.DEF", "");
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"node1/door.sys", "node1/door.sys"},
      {"node1/DOOR.SYS", "node1/door.sys"},
      {"Dorinfo1.Def", "DORINFO1.DEF"},
      {"NODE1/door.sys", "NODE1/door.sys"},  // only the file name is matched loosely
      {"node1/DOOR32.SYS", "node1/DOOR32.SYS"},
  };
  // A match comes back spelled as it is on disk. Without one the path comes back as it was asked
  // for, so "node1/DOOR32.SYS" is unchanged and no error is raised here.
  for (const auto& c : cases) EXPECT_EQ(ResolvePathIgnoringCase(c.asked), c.found) << c.asked;
  const std::string absolute = (dir.Path() / "node1" / "DOOR.SYS").string();
  // For an absolute path too, just the file name is respelled and the directory part is kept.
  EXPECT_EQ(ResolvePathIgnoringCase(absolute), (dir.Path() / "node1" / "door.sys").string());
}

}  // namespace
}  // namespace door
