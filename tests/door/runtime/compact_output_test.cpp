// The compact stream on the door's write path: whatever else goes to the caller between
// two pieces (the clear, music, a terminal probe's bytes) makes the next piece send its
// cursor move and colour in full, since the door does not follow what those did; the
// caller's screen is known to be the image from a clear until bytes the door does not
// follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/runtime/caller_terminal.h"
#include "door/runtime/output.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

TEST(CompactOutputTest, WhatTheDoorDoesNotFollowResetsWhatItKnows) {
  const struct {
    const char* name;
    std::function<void(DoorContext&)> between;
    std::string next;  // the bytes of the piece after it
  } cases[] = {
      {"nothing between: the piece continues", [](DoorContext&) {}, "cd"},
      {"the clear", [](DoorContext& ctx) { WriteClear(ctx, 0); }, "\x1b[3;7H\x1b[0;32;40mcd"},
      {"music", [](DoorContext& ctx) { SendAnsiMusic(ctx, "\x1b[MT120 C\x0e"); },
       "\x1b[3;7H\x1b[0;32;40mcd"},
      {"a colour sent with a tune",
       [](DoorContext& ctx) { SendUnfollowed(ctx, "\x1b[30;40m\x1b[MC\x0e"); },
       "\x1b[3;7H\x1b[0;32;40mcd"},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.ctx.callerTerminal.compact = true;
    WriteAt(s.ctx, "ab", 2, 0, 3, 5);
    c.between(s.ctx);
    const size_t before = s.link->Sent().size();
    WriteAt(s.ctx, "cd", 2, 0, 3, 7);
    EXPECT_EQ(s.link->Sent().substr(before), c.next) << c.name;
  }
}

// After a clear the caller's screen is the image's: blanks it already shows are left out,
// until something changes it that the door does not follow, or the image changes without
// the caller seeing it.
TEST(CompactOutputTest, BlanksTheCallerSeesAreLeftOutWhileItsScreenIsTheImage) {
  const std::string line = "x" + std::string(20, ' ') + "y";
  const struct {
    const char* name;
    std::function<void(DoorContext&)> between;
    std::string bytes;  // of the line, written after the clear and `between`
  } cases[] = {
      {"nothing between", [](DoorContext&) {}, "\x1b[5H\x1b[0;37;40mx\x1b[20Cy"},
      {"music", [](DoorContext& ctx) { SendAnsiMusic(ctx, "\x1b[MT120 C\x0e"); },
       "\x1b[5H\x1b[0;37;40m" + line},
      {"text shown locally only", [](DoorContext& ctx) { PrintLocal(ctx, "zzzz", 7, 0, 5, 5); },
       "\x1b[5H\x1b[0;37;40mx       \x1b[13Cy"},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.ctx.callerTerminal.compact = true;
    WriteClear(s.ctx, 0);
    c.between(s.ctx);
    const size_t before = s.link->Sent().size();
    WriteAt(s.ctx, line, 7, 0, 5, 1);
    EXPECT_EQ(s.link->Sent().substr(before), c.bytes) << c.name;
  }
}

// Blanks left out at the end of a piece leave the caller's cursor short of where the
// pieces put it: it goes there before the door waits, and before bytes whose effect may
// depend on it.
TEST(CompactOutputTest, TheOwedCursorAndColourGoOutBeforeAWaitOrUnfollowedBytes) {
  const struct {
    const char* name;
    std::function<void(DoorContext&)> after;
    std::string bytes;  // sent after the pieces
  } cases[] = {
      {"the flush before a wait", [](DoorContext& ctx) { FlushScreen(ctx); }, "\x1b[7C\x1b[1m"},
      {"music", [](DoorContext& ctx) { SendUnfollowed(ctx, "\x1b[MC\x0e"); },
       "\x1b[7C\x1b[1m\x1b[MC\x0e"},
      {"the clear", [](DoorContext& ctx) { WriteClear(ctx, 0); }, "\x1b[7C\x1b[1m\x1b[40m\x1b[2J"},
      {"a piece elsewhere takes over", [](DoorContext& ctx) { WriteAt(ctx, "z", 2, 0, 9, 1); },
       "\x1b[9Hz"},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.ctx.callerTerminal.compact = true;
    WriteClear(s.ctx, 0);
    WriteAt(s.ctx, "ab   ", 2, 0, 5, 1);
    WriteAt(s.ctx, "    ", 10, 0, 5, 6);  // all shown already: nothing sent
    const size_t before = s.link->Sent().size();
    c.after(s.ctx);
    EXPECT_EQ(s.link->Sent().substr(before), c.bytes) << c.name;
  }
}

TEST(CompactOutputTest, MarkupPiecesOfOneTextContinueEachOther) {
  Scenario s;
  s.ctx.callerTerminal.compact = true;
  WriteAt(s.ctx, "||20ab||C0cd||C0", 7, 0, 4, 10);
  EXPECT_EQ(s.link->Sent(), "\x1b[4;10H\x1b[0;32;40mab\x1b[1mcd");
  // Locally nothing differs from the default stream.
  EXPECT_EQ(s.ctx.screen.At(4, 12).ch, 'c');
  EXPECT_EQ(s.ctx.screen.At(4, 12).fg, 10);
}

TEST(CompactOutputTest, AMarkerCutShortAndDroppedPiecesLeaveTheRightColourAndPlace) {
  Scenario s;
  s.ctx.callerTerminal.compact = true;
  // "||C" lacks its background: bright green on black, and no text.
  WriteAt(s.ctx, "||24ab||C", 7, 0, 4, 10);
  WriteAt(s.ctx, "cd", 10, 0, 4, 12);
  EXPECT_EQ(s.link->Sent(), "[4;10H[0;32;41mab[1;40mcd");
  // Past the 29th piece the text is dropped: the next piece starts where the shown ones
  // ended, not where the whole text would have.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "||20x";
  const size_t before = s.link->Sent().size();
  WriteAt(s.ctx, many, 7, 0, 6, 1);
  WriteAt(s.ctx, "y", 2, 0, 6, 30);
  EXPECT_EQ(s.link->Sent().substr(before), "[6H[0;32;40m" + std::string(29, 'x') + "y");
}

}  // namespace
}  // namespace door
