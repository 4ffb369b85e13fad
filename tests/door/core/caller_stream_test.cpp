// The bytes of a printed piece: the default stream sends every piece's cursor move and
// colour in full; the compact stream leaves out what changes nothing and shortens what
// is left, and forgets what a piece's own bytes may have done to the caller's terminal.
#include "door/core/caller_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door {
namespace {

struct Piece {
  int row, col, fg, bg;
  std::string text;
};

// The bytes of `last` after `before` have been sent, in compact mode or not, with what
// the compact stream then owes (as a wait sends it). No screen is known.
std::string BytesOfLast(bool compact, const std::vector<Piece>& before, const Piece& last,
                        CallerCharset charset = CallerCharset::Cp437, bool widthIsEighty = false) {
  CallerTerminal terminal;
  terminal.compact = compact;
  terminal.charset = charset;
  if (widthIsEighty) terminal.columns = 80;
  std::string out;
  auto append = [&](const Piece& p) {
    if (compact) {
      AppendCompactPiece(terminal, nullptr, p.row, p.col, p.fg, p.bg, p.text, out);
    } else {
      AppendPiece(terminal, p.row, p.col, p.fg, p.bg, p.text, out);
    }
  };
  for (const Piece& p : before) append(p);
  out.clear();
  append(last);
  AppendOwed(terminal, out);
  return out;
}

TEST(CallerStreamTest, DefaultSendsEveryMoveAndColourInFull) {
  const std::vector<Piece> before = {{3, 5, 10, 0, "ab"}};
  EXPECT_EQ(BytesOfLast(false, before, {3, 7, 10, 0, "cd"}), "\x1b[3;7H\x1b[1;32;40mcd");
  EXPECT_EQ(BytesOfLast(false, before, {3, 7, 10, 0, ""}), "\x1b[3;7H\x1b[1;32;40m");
}

TEST(CallerStreamTest, CompactSendsOnlyWhatChangesInItsShortestForm) {
  const Piece at3x5{3, 5, 2, 0, "ab"};  // green on black; the cursor ends at (3, 7)
  const struct {
    const char* name;
    std::vector<Piece> before;
    Piece last;
    std::string bytes;
  } cases[] = {
      {"the first piece sends both in full", {}, {3, 7, 2, 0, "x"}, "\x1b[3;7H\x1b[0;32;40mx"},
      {"a piece that continues sends its text only", {at3x5}, {3, 7, 2, 0, "cd"}, "cd"},
      {"an empty piece where the cursor is sends nothing", {at3x5}, {3, 7, 2, 0, ""}, ""},
      {"forward on the row", {at3x5}, {3, 30, 2, 0, "x"}, "\x1b[23Cx"},
      {"one back is a backspace", {at3x5}, {3, 6, 2, 0, "x"}, "\bx"},
      {"back on the row", {at3x5}, {3, 2, 2, 0, "x"}, "\x1b[5Dx"},
      {"down the column", {at3x5}, {5, 7, 2, 0, "x"}, "\x1b[2Bx"},
      {"one down, never as a lone line feed", {at3x5}, {4, 7, 2, 0, "x"}, "\x1b[Bx"},
      {"one down and one on: the absolute move is as short",
       {at3x5},
       {4, 8, 2, 0, "x"},
       "\x1b[4;8Hx"},
      {"up one, same column", {at3x5}, {2, 7, 2, 0, "x"}, "\x1b[Ax"},
      {"the next row's start is CR LF", {at3x5}, {4, 1, 2, 0, "x"}, "\r\nx"},
      {"the absolute move when it is shorter", {at3x5}, {20, 60, 2, 0, "x"}, "\x1b[20;60Hx"},
      {"column 1 of a far row leaves its column out", {at3x5}, {20, 1, 2, 0, "x"}, "\x1b[20Hx"},
      {"CR LF never moves into the status rows",
       {{23, 5, 2, 0, "ab"}},
       {24, 1, 2, 0, "x"},
       "\x1b[24Hx"},
      {"only the background", {at3x5}, {3, 7, 2, 1, "x"}, "\x1b[44mx"},
      {"only the foreground", {at3x5}, {3, 7, 4, 0, "x"}, "\x1b[31mx"},
      {"a background of 8 is background 0: no change", {at3x5}, {3, 7, 2, 8, "x"}, "x"},
      {"up to bright adds intensity", {at3x5}, {3, 7, 10, 0, "x"}, "\x1b[1mx"},
      {"down from bright resets and sends the pair",
       {{3, 5, 10, 0, "ab"}},
       {3, 7, 2, 0, "x"},
       "\x1b[0;32;40mx"},
      // Text up to column 80: the cursor then depends on the terminal's width and on
      // how it wraps.
      {"text after one that ended on column 80 moves",
       {{5, 71, 2, 0, "0123456789"}},
       {6, 1, 2, 0, "x"},
       "\x1b[6Hx"},
      {"nothing is known after a wrap past column 80",
       {{5, 75, 2, 0, "0123456789"}},
       {6, 6, 2, 0, "x"},
       "\x1b[6;6Hx"},
      {"nor after the edge of the last rows",
       {{24, 71, 2, 0, "0123456789"}},
       {25, 1, 2, 0, "x"},
       "\x1b[25Hx"},
      {"nor after a piece off the screen", {{3, 0, 2, 0, "ab"}}, {3, 2, 2, 0, "x"}, "\x1b[3;2Hx"},
      {"a control byte forgets cursor and colour",
       {{3, 5, 2, 0, "a\rb"}},
       {3, 8, 2, 0, "x"},
       "\x1b[3;8H\x1b[0;32;40mx"},
      {"so does a byte of 128-159",
       {{3, 5, 2, 0, "a\x9b"}},
       {3, 7, 2, 0, "x"},
       "\x1b[3;7H\x1b[0;32;40mx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesOfLast(true, c.before, c.last), c.bytes) << c.name;
  }
}

// On a screen known to be 80 columns wide, text up to column 80 goes on at the start of
// the next row, wherever the terminal holds its cursor meanwhile.
TEST(CallerStreamTest, AKnownWidthOfEightyCountsOnTheWrap) {
  const std::vector<Piece> toTheEdge = {{5, 71, 2, 0, "0123456789"}};
  const auto cp437 = CallerCharset::Cp437;
  EXPECT_EQ(BytesOfLast(true, toTheEdge, {6, 1, 2, 0, "x"}, cp437, true), "x");
  // An empty piece there still moves the cursor.
  EXPECT_EQ(BytesOfLast(true, toTheEdge, {6, 1, 2, 0, ""}, cp437, true), "\x1b[6H");
  // Not on the last rows, which a terminal of 24 rows scrolls.
  EXPECT_EQ(BytesOfLast(true, {{24, 71, 2, 0, "0123456789"}}, {25, 1, 2, 0, "x"}, cp437, true),
            "\x1b[25Hx");
}

// The compact stream against the screen the caller already shows: what a piece would
// write onto cells that show it already is left out where that is shorter.
class CompactScreenTest : public ::testing::Test {
 protected:
  CompactScreenTest() { terminal.compact = true; }
  // The clear as the door sends it: the caller's cells are then the image's.
  void Clear(int bg) {
    image.Clear(7, bg);
    terminal.Forget();
    terminal.KnowClearedScreen();
  }
  // The piece's bytes, as the door's write path encodes them: the image before the write
  // is what the caller's screen shows.
  std::string Write(const Piece& p) {
    std::string out;
    AppendCompactPiece(terminal, &image, p.row, p.col, p.fg, p.bg, p.text, out);
    image.Write(p.row, p.col, p.text, p.fg, p.bg);
    return out;
  }
  std::string Owed() {
    std::string out;
    AppendOwed(terminal, out);
    return out;
  }
  CallerTerminal terminal;
  ScreenImage image;
};

TEST_F(CompactScreenTest, WhatTheCallerAlreadySeesBecomesAMove) {
  const std::string blanks(20, ' ');
  const struct {
    const char* name;
    int clearBg;  // -1: no clear, nothing of the caller's screen is known
    std::vector<Piece> before;
    Piece last;
    std::string bytes;
    std::string owed;  // what a wait then sends
  } cases[] = {
      {"blanks onto a cleared screen of the same background",
       0,
       {},
       {5, 1, 10, 0, "x" + blanks + "y"},
       "\x1b[5H\x1b[1;32;40mx\x1b[20Cy",
       ""},
      {"a blank's foreground cannot be seen",
       0,
       {},
       {5, 1, 1, 8, "x" + blanks + "y"},
       "\x1b[5H\x1b[0;34;40mx\x1b[20Cy",
       ""},
      {"on another background they are sent",
       1,
       {},
       {5, 1, 10, 0, "x" + blanks + "y"},
       "\x1b[5H\x1b[1;32;40mx" + blanks + "y",
       ""},
      {"nor without a clear",
       -1,
       {},
       {5, 1, 10, 0, "x" + blanks + "y"},
       "\x1b[5H\x1b[1;32;40mx" + blanks + "y",
       ""},
      {"a short run is shorter as text",
       0,
       {},
       {5, 1, 10, 0, "x  y"},
       "\x1b[5H\x1b[1;32;40mx  y",
       ""},
      {"leading blanks: the move goes past them",
       0,
       {},
       {5, 1, 10, 0, "   x"},
       "\x1b[5;4H\x1b[1;32;40mx",
       ""},
      {"trailing blanks: the cursor is owed",
       0,
       {},
       {5, 1, 10, 0, "x   "},
       "\x1b[5H\x1b[1;32;40mx",
       "\x1b[3C"},
      {"a piece shown already: its place and colour are owed",
       0,
       {{3, 1, 2, 0, "ab"}},
       {5, 10, 14, 0, "   "},
       "",
       "\x1b[5;13H\x1b[1;33m"},
      {"the same text in the same colours",
       -1,
       {{3, 1, 2, 0, "abc"}, {4, 1, 2, 0, "z"}},
       {3, 1, 2, 0, "abc"},
       "",
       "\x1b[3;4H"},
      {"the same text in another colour is sent",
       -1,
       {{3, 1, 2, 0, "abc"}},
       {3, 1, 3, 0, "abc"},
       "\x1b[3H\x1b[36mabc",
       ""},
      {"blanks over text are sent",
       -1,
       {{3, 1, 2, 0, "abcdefgh"}},
       {3, 1, 2, 0, "        "},
       "\x1b[3H        ",
       ""},
      // The terminal wrote the piece's last four characters on the next row, where the
      // image shows blanks: that row's cells are no longer known.
      {"blanks onto a row a wrapped piece wrote on are sent",
       0,
       {{5, 75, 7, 0, "0123456789"}},
       {6, 1, 7, 0, "    x"},
       "\x1b[6H    x",
       ""},
      {"column 80 is always sent: the cursor after it depends on the terminal",
       0,
       {},
       {5, 71, 7, 0, std::string(10, ' ')},
       "\x1b[5;80H\x1b[0;37;40m ",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal = CallerTerminal{};
    terminal.compact = true;
    image = ScreenImage{};
    if (c.clearBg >= 0) Clear(c.clearBg);
    for (const Piece& p : c.before) Write(p);
    Owed();
    EXPECT_EQ(Write(c.last), c.bytes);
    EXPECT_EQ(Owed(), c.owed);
  }
}

TEST_F(CompactScreenTest, CellsShownOnlyLocallyOrUnfollowedAreSentAgain) {
  const std::string line = "x" + std::string(20, ' ') + "y";
  Clear(0);
  terminal.ForgetCells(5, 10, 1);  // column 10 changed in the image only
  EXPECT_EQ(Write({5, 1, 7, 0, line}), "\x1b[5H\x1b[0;37;40mx\x1b[8C \x1b[11Cy");
  Clear(0);
  terminal.Forget();  // bytes the door does not follow: nothing of the screen is known
  EXPECT_EQ(Write({5, 1, 7, 0, line}), "\x1b[5H\x1b[0;37;40m" + line);
}

TEST(CallerStreamTest, UtfEightSendsControlBytesAsCharactersSoNothingIsForgotten) {
  const std::vector<Piece> before = {{3, 5, 2, 0, "a\x01"}};
  EXPECT_EQ(BytesOfLast(true, before, {3, 7, 2, 0, "\xc9"}, CallerCharset::Utf8), "\xe2\x95\x94");
  EXPECT_EQ(BytesOfLast(true, before, {3, 7, 2, 0, "x"}, CallerCharset::Cp437),
            "\x1b[3;7H\x1b[0;32;40mx");
}

TEST(CallerStreamTest, ForgetSendsTheNextPieceInFull) {
  CallerTerminal terminal;
  terminal.compact = true;
  std::string out;
  AppendPiece(terminal, 3, 5, 2, 0, "ab", out);
  terminal.Forget();
  out.clear();
  AppendPiece(terminal, 3, 7, 2, 0, "cd", out);
  EXPECT_EQ(out, "\x1b[3;7H\x1b[0;32;40mcd");
}

}  // namespace
}  // namespace door
