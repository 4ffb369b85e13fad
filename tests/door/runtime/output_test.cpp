// Screen output: markup splitting, the ANSI bytes the caller receives, the local image,
// the status rows of ClearScreen, literal printing and the carrier check.
#include "door/runtime/output.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/status.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

// A std::string rather than a literal, so that kEsc + "[0m" joins text; two bare literals could
// not be added.
const std::string kEsc = "\x1b";

// One colour code character per visible character: the position in "01234567ABCDEFGH".
std::string CodesOf(const Scenario& s, int row, int col, int length, bool foreground) {
  std::string codes;
  // Columns count from 1 and are not clipped here, so callers keep col + length - 1 within 80. A
  // length of 0 gives an empty string.
  for (int i = 0; i < length; ++i) {
    const Cell& cell = s.CellAt(row, col + i);
    // The colour number is the index: 7 gives '7', 8 gives 'A' and 15 gives 'H', so a whole row of
    // colours compares as one string.
    codes += kColourCodes[foreground ? cell.fg : cell.bg];
  }
  return codes;
}

struct ColourCase {
  int fg;
  int bg;
  std::string expected;
};

TEST(AnsiColourTest, TranslatesTextModeColoursToAnsi) {
  // Text mode has blue as bit 1 and red as bit 4, ANSI the reverse, so those bits swap: cyan 3
  // (blue and green) becomes 6, sent as 36. A foreground of 8 or more sends intensity 1 and the
  // colour less 8; a background of 8 or more just loses the 8, so 14 becomes 6, then ANSI 3, sent
  // as 43.
  const std::vector<ColourCase> cases = {
      {7, 0, kEsc + "[0;37;40m"},   // light grey
      {15, 0, kEsc + "[1;37;40m"},  // bright white: intensity plus white
      {9, 0, kEsc + "[1;34;40m"},   // light blue: blue is ANSI 4
      {12, 0, kEsc + "[1;31;40m"},  // light red: red is ANSI 1
      {8, 0, kEsc + "[1;30;40m"},   // dark grey
      {3, 4, kEsc + "[0;36;41m"},   // cyan on red: both swapped
      {6, 2, kEsc + "[0;33;42m"},   // brown is ANSI yellow
      {7, 1, kEsc + "[0;37;44m"},   // background blue
      {7, 6, kEsc + "[0;37;43m"},   // background brown
      // Backgrounds 8-15 as the base colour the local console shows, never 48-55.
      {9, 8, kEsc + "[1;34;40m"},  // the title's PRESS ANY KEY
      {7, 9, kEsc + "[0;37;44m"},
      {7, 14, kEsc + "[0;37;43m"},
      {7, 15, kEsc + "[0;37;47m"},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(AnsiColour(c.fg, c.bg), c.expected) << c.fg << " on " << c.bg;
  }
  // Row comes first, then column, both counted from 1.
  EXPECT_EQ(AnsiCursor(5, 10), kEsc + "[5;10H");
}

// The caller's bytes and the local cells are expected separately because they can differ:
// background E (12) stays 12 in the cell but goes out as 41, the same as background 4.
struct PrintCase {
  std::string name;
  std::string text;
  int fg, bg, row, col;
  std::string bytes;    // everything the caller receives
  std::string shown;    // the visible text from (row, col)
  std::string fgCodes;  // the foreground of each shown character, as code characters
  std::string bgCodes;
};

TEST(PrintAtTest, SplitsMarkupIntoPiecesForScreenAndCaller) {
  // Each piece sends its own cursor move and colour, even when it has no text. In "||||E0x" the
  // search for the next marker begins at the third character and finds one there, so the first
  // marker has no codes and makes an empty 0 on 0 piece. It takes no column, and x still lands in
  // column 1.
  const std::vector<PrintCase> cases = {
      {"plain text is one piece in the call's colours", "Hello", 7, 0, 2, 5,
       kEsc + "[2;5H" + kEsc + "[0;37;40mHello", "Hello", "77777", "00000"},
      {"the example of a light red greeting", "||E0Hi", 7, 0, 5, 10,
       kEsc + "[5;10H" + kEsc + "[1;31;40mHi", "Hi", "EE", "00"},
      {"two markers give two pieces side by side", "||E0A||B0B", 7, 0, 3, 1,
       kEsc + "[3;1H" + kEsc + "[1;31;40mA" + kEsc + "[3;2H" + kEsc + "[1;34;40mB", "AB", "EB",
       "00"},
      {"a plain start keeps the call's colours", "ab||C0cd", 14, 1, 1, 1,
       kEsc + "[1;1H" + kEsc + "[1;33;44mab" + kEsc + "[1;3H" + kEsc + "[1;32;40mcd", "abcd",
       "GGCC", "1100"},
      {"a marker at the end still sends its sequences", "X||H0", 7, 0, 4, 10,
       kEsc + "[4;10H" + kEsc + "[0;37;40mX" + kEsc + "[4;11H" + kEsc + "[1;37;40m", "X", "7", "0"},
      {"a marker missing its background code takes background 0", "A||E", 7, 1, 6, 1,
       kEsc + "[6;1H" + kEsc + "[0;37;44mA" + kEsc + "[6;2H" + kEsc + "[1;31;40m", "A", "7", "1"},
      {"a marker missing both codes takes 0 on 0", "A||", 7, 1, 6, 1,
       kEsc + "[6;1H" + kEsc + "[0;37;44mA" + kEsc + "[6;2H" + kEsc + "[0;30;40m", "A", "7", "1"},
      {"the next marker is looked for from the third character", "||||E0x", 7, 0, 7, 1,
       kEsc + "[7;1H" + kEsc + "[0;30;40m" + kEsc + "[7;1H" + kEsc + "[1;31;40mx", "x", "E", "0"},
      {"a single bar is text", "a|b", 7, 0, 8, 1, kEsc + "[8;1H" + kEsc + "[0;37;40ma|b", "a|b",
       "777", "000"},
      {"a bright background goes out as its base colour", "||7Ez", 7, 0, 9, 1,
       kEsc + "[9;1H" + kEsc + "[0;37;41mz", "z", "7", "E"},
      {"an empty text still sends a cursor and colour", "", 10, 0, 10, 3,
       kEsc + "[10;3H" + kEsc + "[1;32;40m", "", "", ""},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scenario for each case keeps earlier bytes out of Sent() and leaves the screen blank,
    // which the check just past the text relies on.
    Scenario s;
    PrintAt(s.ctx, c.text, c.fg, c.bg, c.row, c.col);
    EXPECT_EQ(s.link->Sent(), c.bytes);
    const int length = static_cast<int>(c.shown.size());
    EXPECT_EQ(s.Text(c.row, c.col, length), c.shown);
    EXPECT_EQ(CodesOf(s, c.row, c.col, length, true), c.fgCodes);
    EXPECT_EQ(CodesOf(s, c.row, c.col, length, false), c.bgCodes);
    EXPECT_EQ(s.Text(c.row, c.col + length, 1), " ") << "nothing printed past the text";
    // VisibleLength must split markup as PrintAt does: "||E0A||B0B" counts 2, and a marker cut
    // short at the end counts nothing.
    EXPECT_EQ(VisibleLength(c.text), length);
  }
}

TEST(PrintAtTest, LeavesTheCursorAfterTheLastCharacter) {
  Scenario s;
  // Markers take no columns: five visible characters from column 20 fill 20 to 24, which leaves
  // the cursor at 25.
  PrintAt(s.ctx, "||E0ab||B0cde", 7, 0, 12, 20);
  EXPECT_EQ(s.ctx.screen.CursorRow(), 12);
  EXPECT_EQ(s.ctx.screen.CursorCol(), 25);
}

TEST(PrintAtTest, PrintsOnlyTheFirst29Pieces) {
  Scenario s;
  std::string text;
  // Thirty one-character pieces run from 'A' to '^'. The 29th is ']', so '^' is the first one
  // dropped.
  for (char letter = 'A'; letter < 'A' + 30; ++letter) text += std::string("||E0") + letter;
  // A bad code after the 29th piece is never looked at.
  text += "||zz";
  PrintAt(s.ctx, text, 7, 0, 1, 1);
  // The blank in column 30 is where '^' would have been printed.
  EXPECT_EQ(s.Text(1, 1, 30), "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\] ");
  EXPECT_EQ(VisibleLength(text), 29);
  std::string expected;
  // With one character a piece, piece n (from 0) starts in column n + 1.
  for (int piece = 0; piece < 29; ++piece) {
    expected += kEsc + "[1;" + std::to_string(piece + 1) + "H" + kEsc + "[1;31;40m" +
                static_cast<char>('A' + piece);
  }
  EXPECT_EQ(s.link->Sent(), expected);
}

TEST(PrintAtTest, BadColourCodeRaisesError5AndChangesNothing) {
  // Codes are upper case and end at H, so 'e', 'a', 'I', a space and 'h' are all refused. The last
  // text has a good piece before the bad one: all pieces must be checked before the first is
  // printed, or "fine" would already be out.
  const std::vector<std::string> badTexts = {"ok||e0bad", "ok||Ea", "||I0x", "x||0 y",
                                             "||E0fine||h0"};
  for (const std::string& text : badTexts) {
    SCOPED_TRACE(text);
    Scenario s;
    // Known text lies under the refused print, so even a partial overwrite shows up in the seven
    // characters read back.
    PrintAt(s.ctx, "before", 7, 0, 4, 1);
    s.link->ClearSent();
    // Taken after the first print, so an equal version later means the refused print did not count
    // as a screen change.
    const uint64_t version = s.ctx.screen.Version();
    try {
      PrintAt(s.ctx, text, 7, 0, 4, 1);
      ADD_FAILURE() << "no error raised";
    } catch (const DoorError& error) {
      EXPECT_EQ(error.Number(), 5);
    }
    EXPECT_EQ(s.Text(4, 1, 7), "before ");
    EXPECT_EQ(s.ctx.screen.Version(), version);
    EXPECT_EQ(s.link->Sent(), "");
  }
}

TEST(PrintAtTest, ColourArgumentsOutOfRangeRaiseError5) {
  Scenario s;
  // Colours run from 0 to 15; each pair puts one argument just outside while the other stays
  // valid.
  for (auto [fg, bg] : std::vector<std::pair<int, int>>{{16, 0}, {-1, 0}, {7, 16}, {7, -1}}) {
    try {
      PrintAt(s.ctx, "x", fg, bg, 1, 1);
      ADD_FAILURE() << fg << " on " << bg << " accepted";
    } catch (const DoorError& error) {
      EXPECT_EQ(error.Number(), 5);
    }
  }
  // All four attempts share one link, so this covers every one of them.
  EXPECT_EQ(s.link->Sent(), "");
}

TEST(PrintAtTest, ClipsTheImageAtColumn80ButSendsEveryByte) {
  Scenario s;
  // The first piece would fill columns 76 to 83, and the image keeps only 76 to 80. The second
  // piece's column is counted from the uncut length, 76 + 8 = 84, so the caller is sent there
  // although no local cell exists.
  PrintAt(s.ctx, "ABCDEFGH||B0XY", 7, 0, 2, 76);
  EXPECT_EQ(s.Text(2, 76, 5), "ABCDE");
  EXPECT_EQ(s.Row(3), std::string(80, ' ')) << "never wrapped onto the next row";
  EXPECT_EQ(s.ctx.screen.CursorCol(), 80);
  EXPECT_EQ(s.link->Sent(),
            kEsc + "[2;76H" + kEsc + "[0;37;40mABCDEFGH" + kEsc + "[2;84H" + kEsc + "[1;34;40mXY");
  // Places wholly off the screen change no cell.
  const std::string before = s.Row(25);
  PrintAt(s.ctx, "off", 7, 0, 26, 1);
  PrintAt(s.ctx, "off", 7, 0, 25, 81);
  // The second piece would start three columns further on, beyond what an int can hold, so the
  // column arithmetic must cope with that without reaching a cell.
  PrintAt(s.ctx, "far||E0off", 7, 0, 25, std::numeric_limits<int>::max() - 1);
  EXPECT_EQ(s.Row(25), before);
}

TEST(PrintAtTest, ScreenCharAtReadsCodePage437BytesAsUnsignedCodes) {
  Scenario s;
  // The space also ends the hex escape; in "\xCD7" the 7 would be read as part of it. It puts the
  // '7' in column 4.
  PrintAt(s.ctx, "\xC9\xCD 7", 7, 0, 10, 1);
  // Where char is signed, byte C9 would come back as -55 if it were not converted through unsigned
  // char.
  EXPECT_EQ(ScreenCharAt(s.ctx, 10, 1), 201);
  EXPECT_EQ(ScreenCharAt(s.ctx, 10, 2), 205);
  EXPECT_EQ(ScreenCharAt(s.ctx, 10, 4), '7');
  EXPECT_EQ(ScreenCharAt(s.ctx, 11, 1), ' ');
}

TEST(PrintAtTest, LocalModeSendsNothing) {
  Scenario s;
  s.ctx.ComPort = 0;  // the link object is there, but the door is in local mode
  PrintAt(s.ctx, "||E0local", 7, 0, 1, 1);
  PrintLiteral(s.ctx, "name", 7, 0, 2, 1);
  ClearScreen(s.ctx, 1);
  EXPECT_EQ(s.link->Sent(), "");
  EXPECT_EQ(s.Text(24, 66, 14), "  Time Left: 0") << "the local status rows are drawn";
}

TEST(PrintAtTest, LostCarrierClosesTheLinkAndKeepsDrawingLocally) {
  Scenario s;
  s.link->DropCarrier();
  // Two pieces go out in this one call, so a single close shows that the second does not close the
  // link again.
  PrintAt(s.ctx, "||E0A||B0B", 7, 0, 3, 1);
  EXPECT_EQ(s.link->CloseCount(), 1);
  EXPECT_EQ(s.Text(3, 1, 2), "AB");
  PrintAt(s.ctx, "more", 7, 0, 4, 1);
  EXPECT_EQ(s.link->CloseCount(), 1) << "a closed link is not closed again";
  EXPECT_EQ(s.Text(4, 1, 4), "more");
  EXPECT_EQ(s.link->Sent(), "");
}

TEST(PrintAtTest, ServicesLocalKeysBeforePrinting) {
  Scenario s;
  s.console.Press("x");
  PrintAt(s.ctx, "text", 7, 0, 1, 1);
  // Reading the console directly bypasses the kept key: empty here means that PrintAt has already
  // taken it, and GetKey then hands it over.
  EXPECT_TRUE(s.console.ReadKey().empty()) << "the key was not read before the print";
  EXPECT_EQ(GetKey(s.ctx), "x");  // kept for the next key wait
}

TEST(PrintLiteralTest, PrintsMarkupAndControlCharactersAsText) {
  Scenario s;
  // PrintAt would raise error 5 for the lower-case code in "||e0". Here the bars stay text, 07 and
  // 7F become '?', and E9 passes unchanged.
  PrintLiteral(s.ctx, "||e0Bob\x07\x7f\xE9", 14, 0, 6, 3);
  EXPECT_EQ(s.Text(6, 3, 10), "||e0Bob??\xE9");
  EXPECT_EQ(CodesOf(s, 6, 3, 10, true), std::string(10, 'G'));
  EXPECT_EQ(s.link->Sent(), kEsc + "[6;3H" + kEsc + "[1;33;40m||e0Bob??\xE9");
}

TEST(PrintLocalTest, WritesTheImageOnly) {
  Scenario s;
  PrintLocal(s.ctx, "LOCK RETRY 1", 14, 1, 25, 30);
  EXPECT_EQ(s.Text(25, 30, 12), "LOCK RETRY 1");
  EXPECT_EQ(s.CellAt(25, 30).bg, 1);
  // The link is in use here, unlike in local mode, and still gets nothing.
  EXPECT_EQ(s.link->Sent(), "");
}

struct TimeLeftCase {
  int timeLeft;
  std::string text;  // the time-left text as shown
  // The number carries a leading blank or its minus sign, so 45 makes 15 characters and starts at
  // 79 - 15 + 1 = 65, while -3 makes 14 and starts at 66.
  int col;           // where it starts (it always ends in column 79)
  std::string ansiColumn;
};

TEST(ClearScreenTest, ClearsAndDrawsTheStatusRows) {
  const std::vector<TimeLeftCase> cases = {
      {45, "  Time Left: 45", 65, "65"},
      {-3, "  Time Left:-3", 66, "66"},
      {0, "  Time Left: 0", 66, "66"},
      {120, "  Time Left: 120", 64, "64"},
  };
  for (const TimeLeftCase& c : cases) {
    SCOPED_TRACE(c.timeLeft);
    Scenario s;
    s.ctx.UserName = "JOHN DOE            ";
    s.ctx.TimeLeft = c.timeLeft;
    // Leftovers on a status row and in the body show that both are really replaced; the red text
    // also leaves a foreground to look for afterwards.
    PrintAt(s.ctx, "old status", 7, 0, 24, 1);
    PrintAt(s.ctx, "||E0old text", 7, 0, 5, 5);
    s.link->ClearSent();
    ClearScreen(s.ctx, 1);

    // The background goes out before the erase, since many terminals fill the erased screen with
    // the current background. Of the status rows the caller gets the time left alone; the user
    // name and row 25 are local.
    EXPECT_EQ(s.link->Sent(), kEsc + "[44m" + kEsc + "[2J" + kEsc + "[24;" + c.ansiColumn + "H" +
                                  kEsc + "[1;37;44m" + c.text);
    // Stops at 23 because rows 24 and 25 hold the status text.
    for (int row = 1; row <= 23; ++row) {
      ASSERT_EQ(s.Row(row), std::string(80, ' ')) << "row " << row;
      ASSERT_EQ(CodesOf(s, row, 1, 80, false), std::string(80, '1')) << "row " << row;
    }
    EXPECT_EQ(s.CellAt(5, 5).fg, 12) << "the foreground is kept";

    std::string row24(80, ' ');
    // String positions count from 0, so position 1 is column 2. "User: " and the 20-character
    // padded name make 26.
    row24.replace(1, 26, "User: JOHN DOE            ");
    row24.replace(static_cast<size_t>(c.col - 1), c.text.size(), c.text);
    EXPECT_EQ(s.Row(24), row24);
    EXPECT_EQ(s.Text(24, 80 - static_cast<int>(c.text.size()), static_cast<int>(c.text.size())),
              c.text);
    std::string row25(80, ' ');
    row25.replace(1, kLibraryIdentification.size(), kLibraryIdentification);
    // Position 61 is column 62, and the 18 characters end in column 79, like the time left above.
    row25.replace(61, 18, "[F1] Return to BBS");
    EXPECT_EQ(s.Row(25), row25);
    EXPECT_EQ(CodesOf(s, 24, 1, 80, true) + CodesOf(s, 25, 1, 80, true), std::string(160, 'H'));
    EXPECT_EQ(CodesOf(s, 24, 1, 80, false) + CodesOf(s, 25, 1, 80, false), std::string(160, '1'));
  }
  // At 52 characters the identification ends in column 53, which leaves eight blanks before "[F1]"
  // in column 62.
  EXPECT_LE(kLibraryIdentification.size(), 52u);
}

TEST(ClearScreenTest, SendsTheTranslatedBackground) {
  Scenario s;
  ClearScreen(s.ctx, 6);
  // The two sequences are 5 and 4 bytes long; what follows them is the time left. Brown 6 goes out
  // as ANSI 3, while the local cell keeps 6.
  EXPECT_EQ(s.link->Sent().substr(0, 9), kEsc + "[43m" + kEsc + "[2J");
  EXPECT_EQ(s.CellAt(1, 1).bg, 6);
}

TEST(ClearScreenTest, ShowsAnOutsideNameLiterally) {
  Scenario s;
  // The name is again 20 characters, now with a control byte and a marker that would raise error 5
  // if the status row were printed as markup.
  s.ctx.UserName = "A\x01||e0 SMITH        ";
  ClearScreen(s.ctx, 0);
  EXPECT_EQ(s.Text(24, 2, 26), "User: A?||e0 SMITH        ");
  EXPECT_EQ(s.link->Sent().find("SMITH"), std::string::npos) << "the name stays local";
}

}  // namespace
}  // namespace door
