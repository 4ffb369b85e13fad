// The caller's cursor stands where the next character the game writes lands, also after
// writes that are not the game's own (the status rows a tick draws in a key wait, a limit's
// warning) and after the blank of a Backspace: a terminal that echoes typed keys shows them
// there. Only the cursor goes back; the cells stay as drawn. Both streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

struct Cursor {
  int row = 1;
  int col = 1;
  bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cursor& cursor) {
  return out << "(" << cursor.row << ", " << cursor.col << ")";
}

// Where a terminal of 80x25 has its cursor after `bytes`: the moves and the text the door
// sends (ESC [ r ; c H, ESC [ n A/B/C/D, backspace, CR, LF; colour and clear sequences move
// nothing; every other byte is one character). Text past column 80 is not modelled: the
// cases here stay on their rows.
Cursor CursorAfter(const std::string& bytes) {
  Cursor at;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
      const std::string parameters = bytes.substr(i + 2, end - i - 2);
      const char final = end < bytes.size() ? bytes[end] : '\0';
      const int first = parameters.empty() ? 1 : std::stoi(parameters);
      if (final == 'H') {
        const size_t semicolon = parameters.find(';');
        at.row = parameters.empty() ? 1 : std::stoi(parameters);
        at.col = semicolon == std::string::npos ? 1 : std::stoi(parameters.substr(semicolon + 1));
      } else if (final == 'A') {
        at.row -= first;
      } else if (final == 'B') {
        at.row += first;
      } else if (final == 'C') {
        at.col += first;
      } else if (final == 'D') {
        at.col -= first;
      }
      i = end;
    } else if (c == '\b') {
      --at.col;
    } else if (c == '\r') {
      at.col = 1;
    } else if (c == '\n') {
      ++at.row;
    } else if (c == '\x0e' || c == '\x0f') {
      // shift out and in (music): no cell
    } else {
      ++at.col;
    }
  }
  return at;
}

struct CursorCase {
  const char* name;
  // Draws and waits; returns where the next character the game writes lands.
  std::function<Cursor(Scenario&)> run;
};

class CallerCursorTest : public ::testing::TestWithParam<std::tuple<bool, CursorCase>> {};

TEST_P(CallerCursorTest, StandsWhereTheNextCharacterLands) {
  const auto& [compact, c] = GetParam();
  Scenario s;
  s.ctx.TimeLeft = 45;
  s.ctx.callerTerminal.compact = compact;
  ClearScreen(s.ctx, 0);
  InstallEventTraps(s.ctx);
  const Cursor expected = c.run(s);
  FlushScreen(s.ctx);  // what the next wait sends first
  EXPECT_EQ(CursorAfter(s.link->Sent()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CallerCursorTest,
    ::testing::
        Combine(
            ::testing::Bool(),
            ::testing::Values(
                CursorCase{"StatusTicksInAKeyWait",
                           [](Scenario& s) {
                             PrintAt(s.ctx, "DRAW CARD? ", 14, 0, 13, 5);
                             s.CallerTypes("y", 7000);  // two ticks redraw row 24 meanwhile
                             GetKey(s.ctx);
                             EXPECT_NE(s.link->Sent().rfind("Time Left"), std::string::npos);
                             return Cursor{13, 16};
                           }},
                CursorCase{"ALimitWarningInAKeyWait",
                           [](Scenario& s) {
                             SetCallLimits(s.ctx, 2, false);
                             PrintAt(s.ctx, "ANOTHER HAND? ", 14, 0, 13, 5);
                             s.CallerTypes("y", 61'000);  // the warning comes at 60 s, the
                             GetKey(s.ctx);               // key takes it away again
                             EXPECT_NE(s.link->Sent().rfind(kIdleWarning), std::string::npos);
                             return Cursor{13, 19};
                           }},
                CursorCase{"ABackspaceInALine",
                           [](Scenario& s) {
                             s.ctx.EditText = "Wager? ";
                             s.CallerTypes("12\b");
                             s.CallerTypes("\r");
                             InputLine(s.ctx, 20, 1, 7, 0, 15, 0, 3);
                             EXPECT_EQ(s.ctx.EditText, "1");
                             EXPECT_EQ(s.Text(20, 1, 10), "Wager? 1  ") << "the cells as drawn";
                             return Cursor{20, 9};
                           }},
                CursorCase{
                    "TwoBackspacesThenAKey",
                    [](Scenario& s) {
                      s.ctx.EditText = "Wager? ";
                      s.CallerTypes("12\x7f\x7f");
                      s.CallerTypes("5\r");
                      InputLine(s.ctx, 20, 1, 7, 0, 15, 0, 3);
                      EXPECT_EQ(s.ctx.EditText, "5");
                      return Cursor{20, 9};
                    }})),
    [](const auto& info) {
      return std::string(std::get<1>(info.param).name) +
             (std::get<0>(info.param) ? "Compact" : "Default");
    });

// A tick that runs inside a write (before the first key wait of the run) owes nothing: the
// write that found it due moves the cursor itself, so no move back is sent.
TEST(CallerCursor, ATickInsideAWriteAddsNoMove) {
  Scenario s;
  s.ctx.TimeLeft = 45;
  ClearScreen(s.ctx, 0);
  InstallEventTraps(s.ctx);
  PrintAt(s.ctx, "title", 7, 0, 1, 1);
  s.clock.AdvanceMs(3000);
  s.link->ClearSent();
  PrintAt(s.ctx, "next", 7, 0, 2, 1);
  FlushScreen(s.ctx);
  EXPECT_EQ(s.link->Sent(), "\x1b[24;65H\x1b[1;37;44m  Time Left: 45\x1b[2;1H\x1b[0;37;40mnext");
}

}  // namespace
}  // namespace door
