// The caller's terminal: the switches that choose it, what each choice sends, and the
// start-up question to the terminal (/AUTO) against terminals that answer as UTF-8, as
// code page 437, late or never.
#include "door/runtime/caller_terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/runtime/close_door.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/screen_write.h"
#include "door/runtime/startup.h"
#include "door/runtime/terminal_probe.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;
using testing::ScriptedWaiter;

TEST(CallerTerminalSwitchesTest, AnyCaseAndTheLastOfEachKindCounts) {
  using Charset = CallerTerminalSwitches::Charset;
  const struct {
    std::vector<std::string> args;
    std::optional<Charset> charset;
    std::optional<bool> music;
    bool telnet;
  } cases[] = {
      {{"tavi.cfg"}, std::nullopt, std::nullopt, true},
      {{"tavi.cfg", "/utf8"}, Charset::Utf8, std::nullopt, true},
      {{"tavi.cfg", "/Auto", "/NoMusic"}, Charset::Ask, false, true},
      {{"tavi.cfg", "/UTF8", "/cp437", "/nomusic", "/MUSIC"}, Charset::Cp437, true, true},
      {{"tavi.cfg", "/notelnet", "/STDIO"}, std::nullopt, std::nullopt, false},
      // /CHARSET= with the names boards pass for the caller's character set.
      {{"tavi.cfg", "/CHARSET=UTF-8"}, Charset::Utf8, std::nullopt, true},
      {{"tavi.cfg", "/charset=cp437"}, Charset::Cp437, std::nullopt, true},
      {{"tavi.cfg", "/Charset=IBM437"}, Charset::Cp437, std::nullopt, true},
      {{"tavi.cfg", "/UTF8", "/CHARSET=437"}, Charset::Cp437, std::nullopt, true},
      {{"tavi.cfg", "/CHARSET=utf8", "/AUTO"}, Charset::Ask, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.terminal.charset, c.charset) << line.text;
    EXPECT_EQ(line.terminal.music, c.music) << line.text;
    EXPECT_EQ(line.terminal.telnetNegotiation, c.telnet) << line.text;
    EXPECT_TRUE(line.unknown.empty()) << line.text;
  }
  EXPECT_EQ(ParseCommandLine({"tavi.cfg", "/UTF-8"}).unknown, std::vector<std::string>{"/UTF-8"});
  // A character set the door cannot show is an unknown switch, kept for the log; the
  // one chosen before it stays.
  const CommandLine ascii =
      ParseCommandLine({"tavi.cfg", "/UTF8", "/CHARSET=US-ASCII", "/CHARSET="});
  EXPECT_EQ(ascii.unknown, (std::vector<std::string>{"/CHARSET=US-ASCII", "/CHARSET="}));
  EXPECT_EQ(ascii.terminal.charset, Charset::Utf8);
  EXPECT_FALSE(ParseCommandLine({"tavi.cfg"}).terminal.compact);
  EXPECT_TRUE(ParseCommandLine({"tavi.cfg", "/Compact", "/UTF8"}).terminal.compact);
}

TEST(CallerTerminalTest, UtfEightImpliesNoMusicUnlessMusicIsAsked) {
  using Charset = CallerTerminalSwitches::Charset;
  const struct {
    Charset charset;
    std::optional<bool> music;
    CallerCharset shown;
    bool musicSent;
  } cases[] = {
      {Charset::Cp437, std::nullopt, CallerCharset::Cp437, true},
      {Charset::Cp437, false, CallerCharset::Cp437, false},
      {Charset::Utf8, std::nullopt, CallerCharset::Utf8, false},
      {Charset::Utf8, true, CallerCharset::Utf8, true},
  };
  for (const auto& c : cases) {
    Scenario s;
    CallerTerminalSwitches switches;
    switches.charset = c.charset;
    switches.music = c.music;
    SetUpCallerTerminal(s.ctx, switches);
    EXPECT_EQ(s.ctx.callerTerminal.charset, c.shown);
    SendAnsiMusic(s.ctx, "\x1b[MS T 120 C\x0e");
    EXPECT_EQ(s.link->Sent(), c.musicSent ? "\x1b[MS T 120 C\x0e\x0f" : "");
  }
}

// In UTF-8 mode only the caller's bytes change: the image keeps code page 437, the
// cursor and colour sequences stay, and the caller's keys are read as UTF-8.
TEST(CallerTerminalTest, UtfEightChangesOnlyTheCallersBytes) {
  Scenario s;
  s.link->ReadKeysAsALine();
  CallerTerminalSwitches switches;
  switches.charset = CallerTerminalSwitches::Charset::Utf8;
  SetUpCallerTerminal(s.ctx, switches);
  PrintAt(s.ctx, "\xc9\xcd||E0\x03 7", 5, 0, 1, 3);
  EXPECT_EQ(s.link->Sent(), "\x1b[1;3H\x1b[0;35;40m\u2554\u2550\x1b[1;5H\x1b[1;31;40m\u2665 7");
  EXPECT_EQ(s.Text(1, 3, 5), "\xc9\xcd\x03 7");
  // "é" (not a key here) is dropped whole; its bytes never reach the prompt as keys.
  s.ctx.ValidKeys = std::string("\xa9\xc3y", 3);
  s.CallerTypes("\xc3\xa9");
  s.CallerTypes("y");
  EXPECT_EQ(GetKey(s.ctx), "y");
}

class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() { s.link->ReadKeysAsALine(); }
  // The terminal's answers, `afterMs` after the probe went out.
  void Answers(const std::string& answers, int64_t afterMs) {
    s.waiter.Add({ScriptedWaiter::Target::Caller, answers, afterMs});
  }
  TerminalAnswers Probe() {
    const int64_t start = s.clock.MonotonicMs();
    const TerminalAnswers answers = ProbeCallerTerminal(s.ctx);
    waitedMs = s.clock.MonotonicMs() - start;
    return answers;
  }
  // SetUpCallerTerminal under /AUTO, with more switches.
  void SetUpAsked(std::optional<bool> music = std::nullopt) {
    CallerTerminalSwitches switches;
    switches.charset = CallerTerminalSwitches::Charset::Ask;
    switches.music = music;
    const int64_t start = s.clock.MonotonicMs();
    SetUpCallerTerminal(s.ctx, switches);
    waitedMs = s.clock.MonotonicMs() - start;
  }
  Scenario s;
  int64_t waitedMs = 0;
};

const std::string kProbe = std::string(kCharsetProbe) + std::string(kAttributesAndSizeProbe);
// How terminals answer the probe (dropfiles.md, "What callers' terminals answer").
const std::string kSyncTermAnswers = "\x1b[1;3R\x1b[=67;84;101;114;109;1;332c\x1b[25;80R";
const std::string kXtermJsAnswers = "\x1b[1;2R\x1b[?1;2c\x1b[30;100R";
const std::string kPuttyAnswers = "\x1b[1;3R\x1b[?6c\x1b[24;80R";

TEST_F(ProbeTest, TheAnswersDecideAndTheProbeIsErased) {
  const struct {
    const char* terminal;
    std::string answers;
    CallerCharset charset;
    bool cterm;
    std::optional<int> columns;
    std::optional<int> rows;
  } cases[] = {
      {"SyncTERM", kSyncTermAnswers, CallerCharset::Cp437, true, 80, 25},
      {"xterm.js, UTF-8, 100 x 30", kXtermJsAnswers, CallerCharset::Utf8, false, 100, 30},
      {"PuTTY", kPuttyAnswers, CallerCharset::Cp437, false, 80, 24},
      {"no device attributes", "\x1b[1;2R\x1b[25;80R", CallerCharset::Utf8, false, 80, 25},
      {"something else", "\x1b[1;4R\x1b[=67;84;101;114;1c\x1b[25;80R", CallerCharset::Cp437, false,
       80, 25},
      // The first answer to each question counts: a stale copy of the character set's
      // report (a relay that passes it twice) is no size, nor is a report before the
      // device attributes answer; a second attributes answer is ignored.
      {"a stale copy before the attributes", "\x1b[1;2R\x1b[1;2R\x1b[?1;2c\x1b[24;80R",
       CallerCharset::Utf8, false, 80, 24},
      {"a stale copy after the attributes", "\x1b[1;2R\x1b[?1;2c\x1b[1;2R\x1b[30;100R",
       CallerCharset::Utf8, false, 100, 30},
      {"a stale report before the attributes", "\x1b[1;3R\x1b[5;7R\x1b[?6c\x1b[25;80R",
       CallerCharset::Cp437, false, 80, 25},
      {"no attributes, a stale copy", "\x1b[1;2R\x1b[1;2R\x1b[25;80R", CallerCharset::Utf8, false,
       80, 25},
      {"a second attributes answer", kSyncTermAnswers + "\x1b[?1;2c\x1b[1;1R", CallerCharset::Cp437,
       true, 80, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    s.link->ClearSent();
    Answers(c.answers, 200);
    const TerminalAnswers answers = Probe();
    EXPECT_EQ(answers.charset, c.charset);
    EXPECT_EQ(answers.cterm, c.cterm);
    EXPECT_EQ(answers.columns, c.columns);
    EXPECT_EQ(answers.rows, c.rows);
    EXPECT_EQ(waitedMs, 200) << "the last answer ends the wait";
    EXPECT_EQ(s.link->Sent(), kProbe + std::string(kCharsetProbeErase));
  }
}

TEST_F(ProbeTest, TheWaitEndsWithTheSizeReportWhicheverReadBringsIt) {
  Answers("\x1b[1;3R", 100);
  Answers("\x1b[=67;84;101;114;109c", 100);
  Answers("\x1b[37;132R", 100);
  const TerminalAnswers answers = Probe();
  EXPECT_EQ(waitedMs, 300);
  EXPECT_TRUE(answers.cterm);
  EXPECT_EQ(answers.columns, 132);
  EXPECT_EQ(answers.rows, 37);
}

// A stale second report read on its own, before the size: the wait goes on for the size.
TEST_F(ProbeTest, AStaleReportReadAloneIsNoSize) {
  Answers("\x1b[1;2R", 100);
  Answers("\x1b[1;2R", 100);
  Answers("\x1b[?1;2c\x1b[24;80R", 100);
  const TerminalAnswers answers = Probe();
  EXPECT_EQ(waitedMs, 300);
  EXPECT_EQ(answers.charset, CallerCharset::Utf8);
  EXPECT_EQ(answers.columns, 80);
  EXPECT_EQ(answers.rows, 24);
}

TEST_F(ProbeTest, NoAnswerInTimeMeansCodePage437AndALateAnswerIsNoKey) {
  Answers(kXtermJsAnswers, kProbeAnswerMs + 500);
  const TerminalAnswers answers = Probe();
  EXPECT_EQ(answers.charset, CallerCharset::Cp437);
  EXPECT_FALSE(answers.cterm);
  EXPECT_FALSE(answers.columns);
  EXPECT_EQ(waitedMs, kProbeAnswerMs);
  // The late answers come at the next wait, and are no keys: only "q" is.
  s.CallerTypes("q");
  EXPECT_EQ(GetKey(s.ctx), "q");
}

TEST_F(ProbeTest, AutoInLocalModeAsksNothing) {
  Scenario local(WallTime{2026, 3, 10, 14, 0, 0, 0}, /*remoteCaller=*/false);
  CallerTerminalSwitches switches;
  switches.charset = CallerTerminalSwitches::Charset::Ask;
  SetUpCallerTerminal(local.ctx, switches);  // would wait for ever on a scripted answer
  EXPECT_EQ(local.ctx.callerTerminal.charset, CallerCharset::Cp437);
}

TEST_F(ProbeTest, AutoSetsTheCallersKeysToo) {
  Answers(kXtermJsAnswers, 10);
  SetUpAsked();
  EXPECT_EQ(s.ctx.callerTerminal.charset, CallerCharset::Utf8);
  EXPECT_FALSE(s.ctx.callerTerminal.music);
  s.ctx.ValidKeys = "\x82";
  s.CallerTypes("\xc3");  // é split over two reads
  s.CallerTypes("\xa9");
  EXPECT_EQ(GetKey(s.ctx), "\x82");
}

// Under /AUTO only a CTerm terminal gets the music; ESC [ M music goes after ESC [ = 2 M
// once, and ESC [ = 1 M gives the terminal its mode back at the end, once.
TEST_F(ProbeTest, AskedMusicGoesOnlyToACtermTerminalInItsMusicMode) {
  const std::string tune = "\x1b[MS T 120 C\x0e";
  const std::string other = "\x1b[NS T 120 D\x0e";
  const struct {
    const char* name;
    std::string answers;
    std::optional<bool> music;
    std::string sent;  // after the probe: two tunes, then the end of the call twice
  } cases[] = {
      {"SyncTERM", kSyncTermAnswers, std::nullopt,
       "\x1b[=2M" + tune + "\x0f" + tune + "\x0f" + "\x1b[=1M"},
      {"PuTTY", kPuttyAnswers, std::nullopt, ""},
      {"PuTTY with /MUSIC", kPuttyAnswers, true, tune + "\x0f" + tune + "\x0f"},
      {"SyncTERM with /NOMUSIC", kSyncTermAnswers, false, ""},
      {"no answer", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh;
    fresh.link->ReadKeysAsALine();
    if (!c.answers.empty()) fresh.waiter.Add({ScriptedWaiter::Target::Caller, c.answers, 50});
    CallerTerminalSwitches switches;
    switches.charset = CallerTerminalSwitches::Charset::Ask;
    switches.music = c.music;
    SetUpCallerTerminal(fresh.ctx, switches);
    fresh.link->ClearSent();
    SendAnsiMusic(fresh.ctx, tune);
    SendAnsiMusic(fresh.ctx, tune);
    EndCallerTerminal(fresh.ctx);
    EndCallerTerminal(fresh.ctx);
    EXPECT_EQ(fresh.link->Sent(), c.sent);
  }
  // Music that does not start with ESC [ M needs no mode of its own.
  Answers(kSyncTermAnswers, 50);
  SetUpAsked();
  s.link->ClearSent();
  SendAnsiMusic(s.ctx, other);
  EndCallerTerminal(s.ctx);
  EXPECT_EQ(s.link->Sent(), other + "\x0f");
}

TEST_F(ProbeTest, ASmallScreenIsToldOnceThenTheGameGoesOn) {
  const struct {
    const char* name;
    std::string size;
    bool told;
  } cases[] = {
      {"60 x 20", "\x1b[20;60R", true},    {"80 x 23", "\x1b[23;80R", true},
      {"79 x 25", "\x1b[25;79R", true},    {"80 x 24", "\x1b[24;80R", false},
      {"132 x 37", "\x1b[37;132R", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh;
    fresh.link->ReadKeysAsALine();
    fresh.waiter.Add({ScriptedWaiter::Target::Caller, "\x1b[1;3R\x1b[?6c" + c.size, 50});
    if (c.told) fresh.waiter.Add({ScriptedWaiter::Target::Caller, "x", 4000});
    CallerTerminalSwitches switches;
    switches.charset = CallerTerminalSwitches::Charset::Ask;
    const int64_t start = fresh.clock.MonotonicMs();
    SetUpCallerTerminal(fresh.ctx, switches);
    const std::string after = fresh.link->Sent().substr(kProbe.size() + kCharsetProbeErase.size());
    if (!c.told) {
      EXPECT_EQ(after, "");
      EXPECT_EQ(fresh.clock.MonotonicMs() - start, 50);
      continue;
    }
    const CallerTerminal& terminal = fresh.ctx.callerTerminal;
    EXPECT_EQ(after, SmallScreenNotice(*terminal.columns, *terminal.rows));
    EXPECT_EQ(fresh.clock.MonotonicMs() - start, 4050) << "the caller's key ends the notice";
    // The key that ended it is no key of the game.
    fresh.ctx.ValidKeys = "xq";
    fresh.CallerTypes("q");
    EXPECT_EQ(GetKey(fresh.ctx), "q");
  }
  EXPECT_NE(SmallScreenNotice(60, 20).find("Your screen is 60 x 20."), std::string::npos);
  EXPECT_NE(SmallScreenNotice(60, 20).find("Press any key to play on."), std::string::npos);
}

// The one width the compact stream counts on: where the caller's screen is known to be 80
// columns wide (the /AUTO answer, else what the drop file said), text up to column 80 goes
// on at the start of the next row without a move; anywhere else the move is sent.
TEST(CallerWidthTest, TheCompactStreamCountsOnTheWrapOnlyAtAKnownWidthOfEighty) {
  const struct {
    const char* name;
    std::optional<int> dropFileColumns;
    std::string answers;  // "" : not asked
    bool eighty;
  } cases[] = {
      {"nothing says", std::nullopt, "", false},
      {"the drop file says 80", 80, "", true},
      {"the drop file says 132", 132, "", false},
      {"the terminal answers 80", std::nullopt, "\x1b[1;3R\x1b[?6c\x1b[25;80R", true},
      {"the terminal answers 100", std::nullopt, "\x1b[1;3R\x1b[?6c\x1b[30;100R", false},
      {"its answer counts over the drop file", 80, "\x1b[1;3R\x1b[?6c\x1b[37;132R", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.link->ReadKeysAsALine();
    s.ctx.callerTerminal.columns = c.dropFileColumns;  // as start-up keeps the drop file's
    CallerTerminalSwitches switches;
    switches.compact = true;
    if (!c.answers.empty()) {
      switches.charset = CallerTerminalSwitches::Charset::Ask;
      s.waiter.Add({ScriptedWaiter::Target::Caller, c.answers, 10});
    }
    SetUpCallerTerminal(s.ctx, switches);
    EXPECT_EQ(s.ctx.callerTerminal.WidthIsEighty(), c.eighty);
    WriteAt(s.ctx, "0123456789", 2, 0, 5, 71);
    const size_t before = s.link->Sent().size();
    WriteAt(s.ctx, "x", 2, 0, 6, 1);
    EXPECT_EQ(s.link->Sent().substr(before), c.eighty ? "x" : "\x1b[6Hx");
  }
}

TEST_F(ProbeTest, ANoticeNobodyAnswersEndsByItself) {
  Answers("\x1b[1;3R\x1b[?6c\x1b[20;40R", 50);
  SetUpAsked();
  EXPECT_EQ(waitedMs, 50 + kSmallScreenNoticeMs);
  EXPECT_EQ(s.ctx.callerTerminal.columns, 40);
}

}  // namespace
}  // namespace door
