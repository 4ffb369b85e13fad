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

// The bytes of `last` after `before` have been sent, in compact mode or not.
std::string BytesOfLast(bool compact, const std::vector<Piece>& before, const Piece& last,
                        CallerCharset charset = CallerCharset::Cp437) {
  CallerStream stream;
  stream.compact = compact;
  std::string out;
  for (const Piece& p : before) AppendPiece(stream, charset, p.row, p.col, p.fg, p.bg, p.text, out);
  out.clear();
  AppendPiece(stream, charset, last.row, last.col, last.fg, last.bg, last.text, out);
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
      {"one down is a line feed", {at3x5}, {4, 8, 2, 0, "x"}, "\n\x1b[Cx"},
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
      // Text up to column 80: the next character lands at the start of the next row,
      // wherever the terminal holds its cursor meanwhile.
      {"text after one that ended on column 80 needs no move",
       {{5, 71, 2, 0, "0123456789"}},
       {6, 1, 2, 0, "x"},
       "x"},
      {"an empty piece there still moves the cursor",
       {{5, 71, 2, 0, "0123456789"}},
       {6, 1, 2, 0, ""},
       "\x1b[6H"},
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

TEST(CallerStreamTest, UtfEightSendsControlBytesAsCharactersSoNothingIsForgotten) {
  const std::vector<Piece> before = {{3, 5, 2, 0, "a\x01"}};
  EXPECT_EQ(BytesOfLast(true, before, {3, 7, 2, 0, "\xc9"}, CallerCharset::Utf8), "\xe2\x95\x94");
  EXPECT_EQ(BytesOfLast(true, before, {3, 7, 2, 0, "x"}, CallerCharset::Cp437),
            "\x1b[3;7H\x1b[0;32;40mx");
}

TEST(CallerStreamTest, ForgetSendsTheNextPieceInFull) {
  CallerStream stream;
  stream.compact = true;
  std::string out;
  AppendPiece(stream, CallerCharset::Cp437, 3, 5, 2, 0, "ab", out);
  stream.Forget();
  out.clear();
  AppendPiece(stream, CallerCharset::Cp437, 3, 7, 2, 0, "cd", out);
  EXPECT_EQ(out, "\x1b[3;7H\x1b[0;32;40mcd");
}

}  // namespace
}  // namespace door
