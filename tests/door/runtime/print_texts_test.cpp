// Texts printed as one step (PrintTexts) or as one step in parts (PrintStep) must leave the
// caller's terminal and the local screen exactly as printing them one by one does, in both
// character sets, in the compact stream and locally, also when the gathered bytes outgrow
// their buffer or a text among them raises an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/core/text_block.h"
#include "door/runtime/output.h"
#include "door/runtime/screen_write.h"
#include "same_screens.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

const TextBlock& Block() {
  static const TextBlock block({{6, 1, "||E1block", 7, 0}, {6, 20, "\xC4\xC4", 3, 1}});
  return block;
}

// Plain text, markup, a literal name with a control byte and markers (shown as they are),
// a block, a text past column 80, an empty text, and a text longer than the bytes
// gathered at once (it goes to the caller whole; the screen shows its first row).
std::vector<PlacedText> Texts(const std::string& longText) {
  return {
      {"plain", 5, 0, 1, 1},
      {"||E0bright||31cyan on blue", 7, 0, 2, 5},
      {"A\x1b[2J||e0 SMITH", 9, 0, 3, 1, true},
      BlockInPlace(Block()),
      {"ABCDEFGH", 7, 0, 4, 76},
      {"", 2, 1, 5, 10},
      {longText, 14, 1, 7, 1},
      {"after the long one", 12, 0, 8, 3},
  };
}

void PrintOneByOne(DoorContext& ctx, const std::vector<PlacedText>& texts) {
  for (const PlacedText& t : texts) {
    if (t.block != nullptr) {
      PrintBlock(ctx, *t.block);
    } else if (t.literal) {
      PrintLiteral(ctx, t.text, t.fg, t.bg, t.row, t.col);
    } else {
      PrintAt(ctx, t.text, t.fg, t.bg, t.row, t.col);
    }
  }
}

// What the caller got (nothing in local mode, which has no link).
std::string Sent(const Scenario& s) {
  return s.link != nullptr ? s.link->Sent() : std::string();
}

struct Stream {
  const char* name;
  CallerCharset charset;
  bool compact;
  bool remote;  // false: local mode, nothing sent
};
constexpr Stream kStreams[] = {
    {"code page 437", CallerCharset::Cp437, false, true},
    {"UTF-8", CallerCharset::Utf8, false, true},
    {"compact, code page 437", CallerCharset::Cp437, true, true},
    {"compact, UTF-8", CallerCharset::Utf8, true, true},
    {"local", CallerCharset::Cp437, false, false},
};

void UseStream(Scenario& s, const Stream& stream) {
  s.ctx.callerTerminal.charset = stream.charset;
  s.ctx.callerTerminal.compact = stream.compact;
  PrintAt(s.ctx, "before", 6, 0, 1, 1);  // what the compact stream's first move depends on
}

TEST(PrintTextsTest, SendsAndShowsWhatPrintingEachTextDoes) {
  const std::string longText(1500, 'x');
  for (const Stream& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    Scenario oneByOne({2026, 3, 10, 14, 0, 0, 0}, stream.remote);
    Scenario together({2026, 3, 10, 14, 0, 0, 0}, stream.remote);
    for (Scenario* s : {&oneByOne, &together}) UseStream(*s, stream);
    const std::vector<PlacedText> texts = Texts(longText);
    PrintOneByOne(oneByOne.ctx, texts);
    PrintTexts(together.ctx, texts);
    for (Scenario* s : {&oneByOne, &together}) PrintAt(s->ctx, "after", 6, 0, 5, 15);
    EXPECT_EQ(Sent(together), Sent(oneByOne));
    ExpectSameScreens(together, oneByOne);
  }
}

// Far more pieces than the gathering buffer holds: they go out in order, none lost.
TEST(PrintTextsTest, ManyPiecesOutgrowTheGatheredBytesInOrder) {
  std::vector<std::string> numbers;
  for (int i = 0; i < 200; ++i) numbers.push_back("piece " + std::to_string(i) + " of many");
  std::vector<PlacedText> texts;
  for (int i = 0; i < 200; ++i)
    texts.push_back({numbers[i], i % 16, i % 8, 1 + i % 25, 1 + i % 60});
  Scenario oneByOne;
  Scenario together;
  PrintOneByOne(oneByOne.ctx, texts);
  PrintTexts(together.ctx, texts);
  EXPECT_EQ(Sent(together), Sent(oneByOne));
  ExpectSameScreens(together, oneByOne);
}

// A bad colour among the texts: what came before it is shown and sent, the error is the
// one printing it alone raises, and nothing after it is printed.
TEST(PrintTextsTest, ABadColourStopsWhereItsOwnPrintingWould) {
  const std::vector<PlacedText> texts = {
      {"first", 5, 0, 1, 1}, {"second", 6, 1, 2, 1}, {"bad", 16, 0, 3, 1}, {"never", 7, 0, 4, 1}};
  Scenario oneByOne;
  Scenario together;
  EXPECT_EQ(testing::ErrorNumberOf([&] { PrintOneByOne(oneByOne.ctx, texts); }),
            kIllegalFunctionCall);
  EXPECT_EQ(testing::ErrorNumberOf([&] { PrintTexts(together.ctx, texts); }), kIllegalFunctionCall);
  EXPECT_EQ(Sent(together), Sent(oneByOne));
  ExpectSameScreens(together, oneByOne);
  EXPECT_EQ(together.Text(2, 1, 6), "second");
  EXPECT_EQ(together.Text(4, 1, 5), "     ");
}

// The parts of a step: the screen changes at each part (a later part may read it), the
// caller gets everything when the step finishes, exactly as the parts printed one after
// the other give.
TEST(PrintStepTest, ThePartsShowAtOnceAndReachTheCallerAtTheEnd) {
  for (const Stream& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    Scenario inParts({2026, 3, 10, 14, 0, 0, 0}, stream.remote);
    Scenario separately({2026, 3, 10, 14, 0, 0, 0}, stream.remote);
    for (Scenario* s : {&inParts, &separately}) UseStream(*s, stream);
    const std::vector<PlacedText> first = {{"42", 6, 7, 10, 10}, BlockInPlace(Block())};
    const size_t sentBefore = Sent(inParts).size();
    PrintStep step(inParts.ctx);
    step.Print(first);
    // The second part is made from what the first left on the screen.
    const std::string shown(1, static_cast<char>(ScreenCharAt(inParts.ctx, 10, 11)));
    EXPECT_EQ(shown, "2");
    if (stream.remote && !stream.compact && stream.charset == CallerCharset::Cp437) {
      EXPECT_EQ(Sent(inParts).size(), sentBefore) << "gathered until the step ends";
    }
    const std::vector<PlacedText> second = {{shown, 14, 0, 11, 10}};
    step.Print(second);
    step.Finish();
    step.Finish();  // a second finish sends nothing more

    PrintTexts(separately.ctx, first);
    PrintTexts(separately.ctx, second);
    EXPECT_EQ(Sent(inParts), Sent(separately));
    ExpectSameScreens(inParts, separately);
  }
}

}  // namespace
}  // namespace door
