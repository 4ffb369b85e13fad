// The caller's terminal: the switches that choose it, what each choice sends, and the
// start-up question to the terminal (/AUTO) against terminals that answer as UTF-8, as
// code page 437, late or never.
#include "door/runtime/caller_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/runtime/input.h"
#include "door/runtime/output.h"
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
    Charset charset;
    std::optional<bool> music;
    bool telnet;
  } cases[] = {
      {{"tavi.cfg"}, Charset::Cp437, std::nullopt, true},
      {{"tavi.cfg", "/utf8"}, Charset::Utf8, std::nullopt, true},
      {{"tavi.cfg", "/Auto", "/NoMusic"}, Charset::Ask, false, true},
      {{"tavi.cfg", "/UTF8", "/cp437", "/nomusic", "/MUSIC"}, Charset::Cp437, true, true},
      {{"tavi.cfg", "/notelnet", "/STDIO"}, Charset::Cp437, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.terminal.charset, c.charset) << line.text;
    EXPECT_EQ(line.terminal.music, c.music) << line.text;
    EXPECT_EQ(line.terminal.telnetNegotiation, c.telnet) << line.text;
    EXPECT_TRUE(line.unknown.empty()) << line.text;
  }
  EXPECT_EQ(ParseCommandLine({"tavi.cfg", "/UTF-8"}).unknown, std::vector<std::string>{"/UTF-8"});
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
  // The terminal's answer, `afterMs` after the probe went out.
  void Answers(const std::string& report, int64_t afterMs) {
    s.waiter.Add({ScriptedWaiter::Target::Caller, report, afterMs});
  }
  CallerCharset Probe() {
    const int64_t start = s.clock.MonotonicMs();
    const CallerCharset charset = ProbeCallerCharset(s.ctx);
    waitedMs = s.clock.MonotonicMs() - start;
    return charset;
  }
  Scenario s;
  int64_t waitedMs = 0;
};

TEST_F(ProbeTest, TheAnswersColumnDecidesAndTheProbeIsErased) {
  const struct {
    const char* terminal;
    std::string report;
    CallerCharset charset;
  } cases[] = {
      {"UTF-8: the two bytes are one cell", "\x1b[1;2R", CallerCharset::Utf8},
      {"code page 437: two cells", "\x1b[1;3R", CallerCharset::Cp437},
      {"something else", "\x1b[1;4R", CallerCharset::Cp437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    s.link->ClearSent();
    Answers(c.report, 200);
    EXPECT_EQ(Probe(), c.charset);
    EXPECT_EQ(waitedMs, 200) << "the answer ends the wait";
    EXPECT_EQ(s.link->Sent(), std::string(kCharsetProbe) + std::string(kCharsetProbeErase));
  }
}

TEST_F(ProbeTest, NoAnswerInTimeMeansCodePage437AndALateAnswerIsNoKey) {
  Answers("\x1b[1;2R", kProbeAnswerMs + 500);
  EXPECT_EQ(Probe(), CallerCharset::Cp437);
  EXPECT_EQ(waitedMs, kProbeAnswerMs);
  // The late answer comes at the next wait, and is no key: only "q" is.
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
  Answers("\x1b[1;2R", 10);
  CallerTerminalSwitches switches;
  switches.charset = CallerTerminalSwitches::Charset::Ask;
  SetUpCallerTerminal(s.ctx, switches);
  EXPECT_EQ(s.ctx.callerTerminal.charset, CallerCharset::Utf8);
  EXPECT_FALSE(s.ctx.callerTerminal.music);
  s.ctx.ValidKeys = "\x82";
  s.CallerTypes("\xc3");  // é split over two reads
  s.CallerTypes("\xa9");
  EXPECT_EQ(GetKey(s.ctx), "\x82");
}

}  // namespace
}  // namespace door
