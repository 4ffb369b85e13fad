// One scripted call, title to farewell, byte for byte: every byte the caller receives,
// the final screen image and the files the call leaves, compared with a kept capture.
// The call passes time in its waits (status ticks, hints, a held tick), takes sysop keys
// (F2, F3, F4) and plays a hand, the redraw and the scoreboard.
//
// After a deliberate change of what the caller sees, rewrite the capture with
//   TAVI_UPDATE_GOLDEN=1 build/game_tests --gtest_filter='CallCapture*'
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <string>

#include "door/ports/console.h"
#include "game/cards.h"
#include "game_fixture.h"
#include "golden.h"

namespace game {
namespace {

using door::testing::ScriptedWaiter;
using testing::DeckOf;
using testing::GameTest;

const std::string kGoldenPath =
    std::string(TAVI_SOURCE_DIR) + "/tests/game/golden/call_capture.txt";

// Bytes outside printable ASCII are written as \xNN, so the capture is a readable text.
std::string Escaped(const std::string& bytes) {
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\n') {
      out += "\\n\n";
    } else if (code >= 32 && code < 127 && code != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += hex[code >> 4];
      out += hex[code & 15];
    }
  }
  return out;
}

std::string EscapedScreenDump(const door::ScreenImage& screen) {
  std::string dump;
  for (int row = 1; row <= door::ScreenImage::kRows; ++row) {
    std::string text;
    std::string colours;
    for (int col = 1; col <= door::ScreenImage::kCols; ++col) {
      const door::Cell& cell = screen.At(row, col);
      text += static_cast<char>(cell.ch);
      colours += "0123456789ABCDEF"[cell.fg & 15];
      colours += "0123456789ABCDEF"[cell.bg & 15];
    }
    dump += Escaped(text) + "|\n" + colours + "\n";
  }
  return dump;
}

class CallCaptureTest : public GameTest {};

TEST_F(CallCaptureTest, OneScriptedCallIsByteForByteTheKeptCapture) {
  dir.Write("StatHint.txt",
            "||A1first hint\r\na hint far too long to be shown on row 24 at all\r\nthird\r\n");
  decks.push_back(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {11, 12, 13, 6}));
  Type("x");                  // the title
  Sysop(door::kKeyF2, 4000);  // time up, during the first key wait of the hand
  script.Add({ScriptedWaiter::Target::Caller, "\r", 65000});  // a minute and a hint pass
  Type("A");
  Sysop(door::kKeyF4, 7000);  // local music on: two beeps in the middle of a wait
  script.Add({ScriptedWaiter::Target::Caller, "\r", 2000});
  Type("B\rC");
  Sysop(door::kKeyF3);
  script.Add({ScriptedWaiter::Target::Caller, "R", 9000});    // the redraw
  Type("F");                                                  // finish the hand
  script.Add({ScriptedWaiter::Target::Caller, "N", 125000});  // two more minutes, no other hand
  Type("k");                                                  // the scoreboard
  ASSERT_EQ(RunCall(), 0);
  ASSERT_TRUE(script.Done());

  std::string capture = "== caller bytes\n" + Escaped(link->Sent()) + "\n";
  capture += "== screen\n" + EscapedScreenDump(ctx.screen);
  for (const char* name : {"TAVIPLAY.DAT", "TAVI-ON.ANS", "ERROR.LOG"}) {
    capture += std::string("== ") + name + "\n" + Escaped(dir.Read(name)) + "\n";
  }

  testing::ExpectGolden(capture, "call_capture.txt");
}

}  // namespace
}  // namespace game
