// The status tick in virtual time, the hint file, the sysop keys and the
// return-to-BBS action.
#include "door/runtime/status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "door/core/caller_charset.h"
#include "door/core/colours.h"
#include "door/ports/speaker.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::RunUntilEnd;
using testing::Scenario;

const std::string kLogRule(40, '=');
const std::string kBlankHint(36, ' ');

// A caller with 45 minutes on a freshly drawn screen, the tick installed.
class StatusTest : public ::testing::Test {
 protected:
  Scenario s;
  void SetUp() override {
    s.ctx.TimeLeft = 45;
    ClearScreen(s.ctx, 0);
    InstallEventTraps(s.ctx);
    s.link->ClearSent();
  }
  // How many times the caller has been sent the time left since the set-up: once for
  // every tick that ran.
  int TicksSeenByTheCaller() const {
    int count = 0;
    const std::string& sent = s.link->Sent();
    for (size_t at = sent.find("Time Left:"); at != std::string::npos;
         at = sent.find("Time Left:", at + 1)) {
      ++count;
    }
    return count;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ServiceStatusTick(s.ctx);
  }
  std::string TimeLeftShown() const { return s.Text(24, 65, 15); }
  std::string Caption() const { return s.Text(25, 62, 18); }
  std::string HintArea() const { return s.Text(24, 29, 36); }
  void UseHints(const std::string& file, int start) {
    s.dir.Write("StatHint.txt", file);
    LoadHints(s.ctx);
    s.ctx.status.hintIndex = start;
  }
};

TEST_F(StatusTest, CaptionsCycleOnePerTick) {
  const std::vector<std::string> expected = {"[F1] Return to BBS", "      [F2] Time Up",
                                             "    [F3] Time Down", "  [F4] Local Music",
                                             "[F1] Return to BBS", "      [F2] Time Up"};
  EXPECT_EQ(Caption(), expected[0]);  // drawn by ClearScreen
  for (const std::string& caption : expected) {
    Ticks(1);
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(s.CellAt(25, 62).fg, 15);
    EXPECT_EQ(s.CellAt(25, 62).bg, 1);
  }
  EXPECT_EQ(s.link->Sent().find("Return to BBS"), std::string::npos);  // local only
}

TEST_F(StatusTest, TwentyTicksMakeAMinute) {
  Ticks(19);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 45");
  Ticks(1);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 44");
  EXPECT_EQ(s.CellAt(24, 80).ch, ' ');
  // The caller sees the time left: it goes through the one write path.
  EXPECT_NE(s.link->Sent().find(AnsiCursor(24, 65) + AnsiColour(15, 1) + "  Time Left: 44"),
            std::string::npos);
  // The count starts again: the next minute takes twenty ticks more.
  Ticks(19);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 44");
  Ticks(1);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 43");
}

struct TimeKeyCase {
  const char* name;
  int start;
  LocalKey key;
  std::string shownAfterTick;  // columns 65..79 of row 24
};

class TimeKeyTest : public StatusTest, public ::testing::WithParamInterface<TimeKeyCase> {};

TEST_P(TimeKeyTest, TheNextTickShowsTheNewTime) {
  const TimeKeyCase& c = GetParam();
  s.ctx.TimeLeft = c.start;
  ClearScreen(s.ctx, 0);
  const std::string before = s.Row(24);
  EXPECT_TRUE(HandleSysopKey(s.ctx, c.key));
  EXPECT_EQ(s.Row(24), before);  // no redraw until the tick
  Ticks(1);
  EXPECT_EQ(TimeLeftShown(), c.shownAfterTick);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TimeKeyTest,
    ::testing::Values(TimeKeyCase{"F2AddsFive", 45, kKeyF2, "  Time Left: 50"},
                      TimeKeyCase{"F3FromThreeGoesNegative", 3, kKeyF3, "   Time Left:-2"},
                      TimeKeyCase{"F3FromFiveGivesZero", 5, kKeyF3, "   Time Left: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, TicksRunWhileGetKeyWaits) {
  s.SysopPresses(kKeyF2, 4000);
  s.CallerTypes("y", 5000);
  EXPECT_EQ(GetKey(s.ctx), "y");  // waits 9 s: ticks at 3, 6 and 9 s
  EXPECT_EQ(TicksSeenByTheCaller(), 3);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 50");
  EXPECT_EQ(Caption(), "    [F3] Time Down");
}

TEST_F(StatusTest, NoTickWhileStoppedButSysopKeysStillWork) {
  StatusRowsPaused paused(s.ctx);
  s.SysopPresses(kKeyF3, 7000);
  s.CallerTypes("y", 7000);
  EXPECT_EQ(GetKey(s.ctx), "y");
  EXPECT_EQ(TicksSeenByTheCaller(), 0);
  EXPECT_EQ(s.ctx.TimeLeft, 40);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 45");
}

TEST_F(StatusTest, BeforeTheFirstWaitTicksRunBetweenSteps) {
  s.clock.AdvanceMs(3000);
  PrintAt(s.ctx, "title", 7, 0, 1, 1);
  EXPECT_EQ(TicksSeenByTheCaller(), 1);
  // The tick ran between two steps: its row went out before the text that found it due.
  EXPECT_LT(s.link->Sent().find("Time Left:"), s.link->Sent().find("title"));
  s.CallerTypes("y");
  GetKey(s.ctx);
  s.clock.AdvanceMs(3000);
  PrintAt(s.ctx, "play", 7, 0, 1, 1);
  EXPECT_EQ(TicksSeenByTheCaller(), 1);  // held from now on
}

TEST_F(StatusTest, ALongInputLineCostsOneHeldTickAtTheNextGetKey) {
  s.CallerTypes("y");
  GetKey(s.ctx);
  s.ctx.EditText = "Wager? ";
  s.CallerTypes("5\r", 10 * 60 * 1000);
  InputLine(s.ctx, 20, 1, 7, 0, 15, 0, 3);
  EXPECT_EQ(TicksSeenByTheCaller(), 0);
  s.console.Press("n");  // already there: the wait itself never blocks
  EXPECT_EQ(GetKey(s.ctx), "n");
  EXPECT_EQ(TicksSeenByTheCaller(), 1);
  EXPECT_EQ(TimeLeftShown(), "  Time Left: 45");
  EXPECT_EQ(Caption(), "[F1] Return to BBS");
}

TEST_F(StatusTest, AHeldTickRunsWhenPauseBegins) {
  s.CallerTypes("y");
  GetKey(s.ctx);
  s.clock.AdvanceMs(60 * 1000);
  Pause(s.ctx, 1);  // 500 ms: only the held tick runs
  EXPECT_EQ(TicksSeenByTheCaller(), 1);
}

// With /TIMELIMIT the minutes count in every key wait, also where no tick is drawn: the
// title and the instructions (the rows rest) and a line being typed (ticks held). A caller
// with two minutes who presses nothing is warned at one minute left and sent back at 0.
struct TimeLimitWaitCase {
  const char* name;
  bool rowsRest;   // the wait is under StatusRowsPaused
  bool lineWait;   // the wait is an InputLine (after a first GetKey, so ticks are held)
  int ticksSeen;   // time-left rows drawn for the caller meanwhile
};

class TimeLimitWaitTest : public StatusTest,
                          public ::testing::WithParamInterface<TimeLimitWaitCase> {};

TEST_P(TimeLimitWaitTest, TheMinutesCountAndTheCallEndsAtZero) {
  const TimeLimitWaitCase& c = GetParam();
  s.ctx.TimeLeft = 2;
  SetCallLimits(s.ctx, 0, true);
  if (c.lineWait) {
    s.CallerTypes("y");
    GetKey(s.ctx);
  }
  s.link->ClearSent();
  int runs = 0;
  s.ctx.events.returnToBbs = [&] { ++runs; };
  const int64_t start = s.clock.MonotonicMs();
  const int status = RunUntilEnd([&] {
    std::optional<StatusRowsPaused> paused;
    if (c.rowsRest) paused.emplace(s.ctx);
    if (c.lineWait) {
      s.ctx.EditText = "Wager? ";
      InputLine(s.ctx, 20, 1, 7, 0, 15, 0, 3);
    } else {
      GetKey(s.ctx);
    }
  });
  EXPECT_EQ(status, 0) << "the wait went on after the time ran out";
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(s.ctx.TimeLeft, 0);
  // Forty ticks of 3 s from the set-up's installation of the tick (or the first GetKey).
  EXPECT_GE(s.clock.MonotonicMs() - start, 117'000);
  EXPECT_LE(s.clock.MonotonicMs() - start, 120'000);
  EXPECT_NE(s.link->Sent().find(kTimeWarning), std::string::npos) << "never warned";
  EXPECT_EQ(TicksSeenByTheCaller(), c.ticksSeen);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TimeLimitWaitTest,
    ::testing::Values(TimeLimitWaitCase{"TheTitlesKey", true, false, 0},
                      TimeLimitWaitCase{"ALineBeingTyped", false, true, 0},
                      TimeLimitWaitCase{"AKeyWhereTicksRun", false, false, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// Without /TIMELIMIT the title's wait counts nothing: the minutes are for display.
TEST_F(StatusTest, WithoutTheTimeLimitTheTitlesWaitCountsNoMinutes) {
  s.ctx.TimeLeft = 1;
  StatusRowsPaused paused(s.ctx);
  s.CallerTypes("y", 5 * 60'000);
  EXPECT_EQ(GetKey(s.ctx), "y");
  EXPECT_EQ(s.ctx.TimeLeft, 1);
}

// --- Hints

TEST_F(StatusTest, HintsShowOnceAMinuteForOneTick) {
  const std::string hint = "||C1Hint ||E1Hot";
  UseHints(hint + "\r\n", 1);
  Ticks(19);
  EXPECT_EQ(HintArea(), kBlankHint);
  Ticks(1);
  EXPECT_EQ(HintArea(), "Hint Hot" + std::string(28, ' '));
  EXPECT_EQ(s.CellAt(24, 29).fg, 10);
  EXPECT_EQ(s.CellAt(24, 34).fg, 12);
  EXPECT_NE(s.link->Sent().find("Hint "), std::string::npos);  // the caller sees hints
  Ticks(1);
  EXPECT_EQ(HintArea(), kBlankHint);
  EXPECT_FALSE(s.dir.Exists("ERROR.LOG"));
}

// A warning of the call's limits holds the hint area: the minute's hint stays away, a
// clear of the screen draws the warning again, and hints come back once it has gone.
TEST_F(StatusTest, ALimitWarningKeepsTheHintAreaUntilItGoes) {
  UseHints("alpha\n", 1);
  ShowLimitNotice(s.ctx, kTimeWarning);
  const std::string warning = std::string(kTimeWarning) + "    ";
  EXPECT_EQ(HintArea(), warning);
  EXPECT_EQ(s.CellAt(24, 29).fg, 14);
  Ticks(20);
  EXPECT_EQ(HintArea(), warning) << "the hint took the warning's place";
  ClearScreen(s.ctx, 0);
  EXPECT_EQ(HintArea(), warning);
  ShowLimitNotice(s.ctx, "");
  EXPECT_EQ(HintArea(), kBlankHint);
  Ticks(20);
  EXPECT_EQ(s.Text(24, 29, 5), "alpha");
}

TEST_F(StatusTest, ThreeHintsWrapFromTheLastToTheFirst) {
  UseHints("alpha\nbeta\r\ngamma\n", 2);
  std::vector<std::string> shown;
  for (int minute = 0; minute < 4; ++minute) {
    Ticks(20);
    shown.push_back(s.Text(24, 29, 5));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"gamma", "alpha", "beta ", "gamma"}));
}

TEST_F(StatusTest, AThirtySixCharacterHintIsShown) {
  const std::string hint = "||A1" + std::string(32, 'x');  // 36 with its marker
  UseHints(hint + "\n", 1);
  Ticks(20);
  EXPECT_EQ(HintArea(), std::string(32, 'x') + "    ");
  EXPECT_FALSE(s.dir.Exists("ERROR.LOG"));
}

// A hint is shown as text, as names are: the control bytes of an escape sequence planted
// in the hint file (a window title, the caller's clipboard, a clear, a blink, a bell) show
// as '?' and never reach a caller in either character set; the colour markers still work,
// and the characters 128-159 of code page 437 (é, ¢) are characters, not C1 controls.
TEST(HintText, ControlBytesShowAsAStandInAndNeverReachTheCaller) {
  struct Case {
    std::string hint;
    std::string shown;     // rows 24, columns 29 on, as code page 437
    std::string cp437;     // the bytes of the hint's last piece to a code page 437 caller
    std::string utf8;      // and to a UTF-8 caller
    int fg = kLightGreen;  // the colour it is shown in
  };
  const Case cases[] = {
      {"\x1b]0;pwned\x07Hi", "?]0;pwned?Hi", "?]0;pwned?Hi", "?]0;pwned?Hi"},
      {"\x1b]52;c;aGk=\x07", "?]52;c;aGk=?", "?]52;c;aGk=?", "?]52;c;aGk=?"},
      {"||E0\x1b[2J\x1b[5mRed\x07\x7f", "?[2J?[5mRed??", "\x1b[1;31;40m?[2J?[5mRed??",
       "\x1b[1;31;40m?[2J?[5mRed??", kLightRed},
      {"caf\x82 \x9b!", "caf\x82 \x9b!", "caf\x82 \x9b!", "caf\xc3\xa9 \xc2\xa2!"},
  };
  for (const CallerCharset charset : {CallerCharset::Cp437, CallerCharset::Utf8}) {
    const bool utf8 = charset == CallerCharset::Utf8;
    Scenario s;
    s.ctx.callerTerminal.charset = charset;
    std::string file;
    for (const Case& c : cases) file += c.hint + "\r\n";
    s.dir.Write("StatHint.txt", file);
    LoadHints(s.ctx);
    s.ctx.status.hintIndex = 0;
    ClearScreen(s.ctx, 0);
    InstallEventTraps(s.ctx);
    for (const Case& c : cases) {
      const std::string label = (utf8 ? "UTF-8, " : "code page 437, ") + c.shown;
      s.link->ClearSent();
      for (int i = 0; i < 20; ++i) ServiceStatusTick(s.ctx);  // the minute that shows it
      EXPECT_EQ(s.Text(24, 29, static_cast<int>(c.shown.size())), c.shown) << label;
      EXPECT_EQ(s.CellAt(24, 29).fg, c.fg) << label;
      const std::string& sent = s.link->Sent();
      EXPECT_NE(sent.find(utf8 ? c.utf8 : c.cp437), std::string::npos) << label;
      EXPECT_EQ(sent.find('\x07'), std::string::npos) << label << ": a bell reached the caller";
      EXPECT_EQ(sent.find("\x1b]"), std::string::npos) << label << ": an OSC reached the caller";
      EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << label << ": a clear reached the caller";
      EXPECT_EQ(sent.find("\x1b[5m"), std::string::npos) << label << ": a blink reached the caller";
      for (size_t i = 0; i < sent.size(); ++i) {
        const auto code = static_cast<unsigned char>(sent[i]);
        EXPECT_FALSE(code < 32 && code != 27) << label << ": control byte " << int{code};
        // A C1 control in UTF-8 is U+0080-U+009F, the bytes C2 80 to C2 9F.
        const bool c1 = utf8 && code == 0xc2 && i + 1 < sent.size() &&
                        static_cast<unsigned char>(sent[i + 1]) <= 0x9f;
        EXPECT_FALSE(c1) << label << ": a C1 control at byte " << i;
      }
    }
    EXPECT_FALSE(s.dir.Exists("ERROR.LOG"));
  }
}

struct UnshownHintCase {
  const char* name;
  std::string hint;
  std::string reason;
};

class UnshownHintTest : public StatusTest, public ::testing::WithParamInterface<UnshownHintCase> {};

TEST_P(UnshownHintTest, IsLoggedEachTurnAndTheAreaStaysBlank) {
  const UnshownHintCase& c = GetParam();
  UseHints(c.hint + "\r\n", 1);
  const std::string note = c.reason + "\r\n" + c.hint + "\r\n" + kLogRule + "\r\n";
  Ticks(20);
  EXPECT_EQ(HintArea(), kBlankHint);
  EXPECT_EQ(s.dir.Read("ERROR.LOG"), note);
  Ticks(20);
  EXPECT_EQ(s.dir.Read("ERROR.LOG"), note + note);
  EXPECT_EQ(s.ctx.TimeLeft, 43);  // the game goes on
}

// The note cannot go into ERROR.LOG (a FIFO in its place): the error names the log.
TEST_F(StatusTest, AnUnshownHintThatCannotBeLoggedIsAnErrorNamingTheLog) {
  UseHints(std::string(37, 'y') + "\r\n", 1);
  ASSERT_EQ(mkfifo("ERROR.LOG", 0666), 0);
  try {
    Ticks(20);
    ADD_FAILURE() << "the note was taken";
  } catch (const DoorError& error) {
    EXPECT_EQ(error.Number(), 64);
    EXPECT_EQ(error.EditText(), "ERROR.LOG: a FIFO, not a regular file");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hints, UnshownHintTest,
    ::testing::Values(UnshownHintCase{"ThirtySevenCharacters", std::string(37, 'y'),
                                      "line too long in StatHint file"},
                      UnshownHintCase{"MarkersCountTowardsTheLength", "||C1" + std::string(33, 'z'),
                                      "line too long in StatHint file"},
                      UnshownHintCase{"ColourCodeNotInTheTable", "||c1lower-case code",
                                      "bad colour code in StatHint file"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HintFileCase {
  const char* name;
  std::string contents;
  std::vector<std::string> hints;
};

class HintFileTest : public ::testing::TestWithParam<HintFileCase> {};

TEST_P(HintFileTest, LoadsTheLines) {
  const HintFileCase& c = GetParam();
  Scenario s;
  s.dir.Write("StatHint.txt", c.contents);
  LoadHints(s.ctx);
  EXPECT_EQ(s.ctx.status.hints, c.hints);
}

std::string ManyLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "hint " + std::to_string(i) + "\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HintFileTest,
    ::testing::Values(HintFileCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      HintFileCase{"LfAndNoFinalEnd", "one\ntwo", {"one", "two"}},
                      HintFileCase{"EmptyLinesCount", "one\n\nthree\n", {"one", "", "three"}},
                      HintFileCase{"EmptyFile", "", {}},
                      HintFileCase{"CrInsideALineIsKept", "a\rb\n", {"a\rb"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HintFile, AtMostAHundredLinesOfBoundedLength) {
  Scenario s;
  s.dir.Write("StatHint.txt", std::string(5'000'000, 'h') + "\n" + ManyLines(150));
  LoadHints(s.ctx);
  ASSERT_EQ(s.ctx.status.hints.size(), 100u);
  EXPECT_LE(s.ctx.status.hints[0].size(), 1000u);
  EXPECT_GT(s.ctx.status.hints[0].size(), 36u);  // still too long to show, so still logged
  EXPECT_EQ(s.ctx.status.hints[1], "hint 1");
  EXPECT_EQ(s.ctx.status.hints[99], "hint 99");
}

TEST(HintFile, MissingFileMeansNoHintsAndABlankArea) {
  Scenario s;
  s.ctx.status.hints = {"stale"};
  LoadHints(s.ctx);
  EXPECT_TRUE(s.ctx.status.hints.empty());
  ClearScreen(s.ctx, 0);
  InstallEventTraps(s.ctx);
  for (int i = 0; i < 40; ++i) ServiceStatusTick(s.ctx);
  EXPECT_EQ(s.Text(24, 29, 36), kBlankHint);
}

TEST(HintFile, AnUnreadableFileRaisesItsError) {
  Scenario s;
  std::filesystem::create_directory(s.dir.Path() / "StatHint.txt");
  EXPECT_THROW(LoadHints(s.ctx), DoorError);
}

// A hint file that is a pipe with a writer that never writes (or never comes) must not
// hold the door at start-up. Loaded in a child process, so a hang fails the test.
TEST(HintFile, APipeInPlaceOfTheFileNeverHoldsTheStartUp) {
  Scenario s;
  ASSERT_EQ(mkfifo("StatHint.txt", 0600), 0);
  const int writer = open("StatHint.txt", O_RDWR | O_NONBLOCK);  // keeps the pipe open
  ASSERT_GE(writer, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      LoadHints(s.ctx);
    } catch (const DoorError&) {
    }
    _exit(0);
  }
  int status = -1;
  bool ended = false;
  for (int waited = 0; waited < 6000 && !ended; ++waited) {  // a minute: it hung
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10'000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(writer);
  EXPECT_TRUE(ended) << "loading the hints hung";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --- F4

class RecordingSpeaker final : public SpeakerOutput {
 public:
  explicit RecordingSpeaker(std::vector<ToneEvent>& played) : played_(played) {}
  void Submit(const std::vector<ToneEvent>& events) override {
    played_.insert(played_.end(), events.begin(), events.end());
  }

 private:
  std::vector<ToneEvent>& played_;
};

TEST_F(StatusTest, F4TogglesLocalMusicWithRisingThenFallingBeeps) {
  std::vector<ToneEvent> played;
  s.ctx.SetSpeaker(std::make_unique<RecordingSpeaker>(played));
  ASSERT_EQ(s.ctx.LocalMusic, "     ");
  EXPECT_TRUE(HandleSysopKey(s.ctx, kKeyF4));
  EXPECT_EQ(s.ctx.LocalMusic, "1    ");
  EXPECT_TRUE(HandleSysopKey(s.ctx, kKeyF4));
  EXPECT_EQ(s.ctx.LocalMusic, "0    ");
  const std::vector<std::pair<double, double>> expected = {
      {800, 2}, {1200, 1}, {500, 1}, {200, 2}};  // Hz, ticks of 1/18.2 s
  ASSERT_EQ(played.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(played[i].frequencyHz, expected[i].first) << i;
    EXPECT_NEAR(played[i].seconds, expected[i].second / 18.2, 1e-9) << i;
  }
}

TEST(SysopKeys, OtherKeysAreNotSysopKeys) {
  Scenario s;
  InstallEventTraps(s.ctx);
  for (const LocalKey& key : {LocalKey("a"), LocalKey{'\0', '?'}, LocalKey{'\0', 'H'}}) {
    EXPECT_FALSE(HandleSysopKey(s.ctx, key));
  }
  EXPECT_EQ(s.ctx.TimeLeft, 0);
}

// --- F1 and carrier loss

TEST_F(StatusTest, F1RunsTheRegisteredActionOnce) {
  int runs = 0;
  s.ctx.events.returnToBbs = [&] {
    ++runs;
    EXPECT_TRUE(HandleSysopKey(s.ctx, kKeyF1));  // pressed again inside: ignored
  };
  s.SysopPresses(kKeyF1, 1000);
  EXPECT_EQ(RunUntilEnd([&] { GetKey(s.ctx); }), 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(StatusTest, F1WithoutAnActionEndsTheProgram) {
  EXPECT_EQ(RunUntilEnd([&] { HandleSysopKey(s.ctx, kKeyF1); }), 0);
  EXPECT_TRUE(s.ctx.events.returningToBbs);
}

TEST_F(StatusTest, TheTickNoticesCarrierLossAndDoesNothingElse) {
  int runs = 0;
  s.ctx.events.returnToBbs = [&] { ++runs; };
  s.link->DropCarrier();
  EXPECT_EQ(RunUntilEnd([&] { ServiceStatusTick(s.ctx); }), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(TicksSeenByTheCaller(), 0);
  EXPECT_EQ(Caption(), "[F1] Return to BBS");
  EXPECT_FALSE(s.link->IsOpen());
}

TEST(SysopKeys, BeforeInstallationTheyDoNothing) {
  Scenario fresh;
  fresh.ctx.TimeLeft = 10;
  EXPECT_TRUE(HandleSysopKey(fresh.ctx, kKeyF2));
  EXPECT_EQ(RunUntilEnd([&] { HandleSysopKey(fresh.ctx, kKeyF1); }), -1);
  EXPECT_EQ(fresh.ctx.TimeLeft, 10);
}

}  // namespace
}  // namespace door
