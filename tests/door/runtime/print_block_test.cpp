// A block of fixed texts printed as one step must leave the caller's terminal and the
// local screen exactly as printing its texts one by one does, in both character sets and
// in the compact stream, whatever came before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/core/text_block.h"
#include "door/runtime/caller_terminal.h"
#include "door/runtime/output.h"
#include "same_screens.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

// Plain text, markup in two colours, a text past column 80, an empty text, code page 437
// frame characters, a control byte, and a piece that starts where the one before ended.
const std::vector<BlockText> kTexts = {
    {1, 1, "\xC9\xCD\xCD\xCD\xBB plain", 5, 0},
    {2, 5, "||E0bright||31cyan on blue", 7, 0},
    {3, 76, "ABCDEFGH||B0XY", 7, 0},
    {4, 10, "", 2, 1},
    {5, 3, "tab\there", 6, 0},
    {5, 11, "next", 6, 0},
    {25, 70, "last row", 15, 4},
};

TEST(PrintBlockTest, SendsAndShowsWhatPrintingEachTextDoes) {
  const TextBlock block(kTexts);
  const struct {
    const char* name;
    CallerCharset charset;
    bool compact;
  } cases[] = {
      {"code page 437", CallerCharset::Cp437, false},
      {"UTF-8", CallerCharset::Utf8, false},
      {"compact, code page 437", CallerCharset::Cp437, true},
      {"compact, UTF-8", CallerCharset::Utf8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario oneByOne;
    Scenario asBlock;
    for (Scenario* s : {&oneByOne, &asBlock}) {
      s->ctx.callerTerminal.charset = c.charset;
      s->ctx.callerTerminal.compact = c.compact;
      // What came before decides the compact stream's first move and colour.
      PrintAt(s->ctx, "before", 6, 0, 1, 1);
    }
    for (const BlockText& t : kTexts) PrintAt(oneByOne.ctx, t.text, t.fg, t.bg, t.row, t.col);
    PrintBlock(asBlock.ctx, block);
    for (Scenario* s : {&oneByOne, &asBlock}) PrintAt(s->ctx, "after", 6, 0, 5, 15);
    EXPECT_EQ(asBlock.link->Sent(), oneByOne.link->Sent());
    ExpectSameScreens(asBlock, oneByOne);
  }
}

// The block's cells are copied onto the screen in runs: texts that overlap (the later
// one wins), touch, wrap to nothing past column 80 or lie off the screen altogether must
// leave the cells, the cursor and the colours as the texts printed one by one do, locally
// and for the caller; an empty block changes nothing.
TEST(PrintBlockTest, OverlappingAndOffScreenTextsLeaveTheScreenAsTheirPrinting) {
  const std::vector<BlockText> texts = {
      {18, 5, "Press  <ENTER>  to Draw Card", 2, 0},
      {18, 12, "<ENTER>", 10, 0},  // over the text before
      {18, 33, "next", 3, 1},      // right after it
      {10, 78, "edge", 4, 2},      // cut at column 80
      {0, 5, "above", 5, 3},
      {26, 5, "below", 6, 4},
      {11, 81, "right", 7, 5},
      {12, -3, "left of it", 1, 6},
      {24, 1, std::string(80, '#'), 9, 1},  // a whole row, then the next row's start
      {25, 1, "last", 12, 0},
  };
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "to the caller" : "locally");
    Scenario oneByOne;
    Scenario asBlock;
    for (Scenario* s : {&oneByOne, &asBlock}) {
      if (!remote) s->ctx.ComPort = 0;
      ClearScreen(s->ctx, 1);
    }
    for (const BlockText& t : texts) PrintAt(oneByOne.ctx, t.text, t.fg, t.bg, t.row, t.col);
    PrintBlock(asBlock.ctx, TextBlock(texts));
    EXPECT_EQ(asBlock.link->Sent(), oneByOne.link->Sent());
    ExpectSameScreens(asBlock, oneByOne);

    // Nothing to write: not a cell, not the cursor, not the colours.
    PrintAt(asBlock.ctx, "x", 3, 2, 7, 7);
    PrintAt(oneByOne.ctx, "x", 3, 2, 7, 7);
    PrintBlock(asBlock.ctx, TextBlock({}));
    ExpectSameScreens(asBlock, oneByOne);
  }
}

TEST(PrintBlockTest, ABadTextIsRefusedWhenTheBlockIsMade) {
  const std::vector<std::vector<BlockText>> bad = {
      {{1, 1, "fine", 7, 0}, {2, 1, "||Z0bad code", 7, 0}},
      {{1, 1, "fine", 16, 0}},
      {{1, 1, "fine", 7, -1}},
  };
  for (const auto& texts : bad) {
    try {
      const TextBlock block(texts);
      ADD_FAILURE() << "accepted: " << texts.back().text;
    } catch (const DoorError& error) {
      EXPECT_EQ(error.Number(), 5);
    }
  }
}

TEST(PrintBlockTest, NothingIsSentInLocalMode) {
  Scenario s;
  s.ctx.ComPort = 0;  // a link is there, but the door plays locally
  PrintBlock(s.ctx, TextBlock(kTexts));
  EXPECT_EQ(s.link->Sent(), "");
  EXPECT_EQ(s.Text(2, 5, 6), "bright");
}

}  // namespace
}  // namespace door
