// The start-up fanfare and the farewell: the bytes the caller receives, what the local
// speaker plays, the light show and the end of the program.
#include "game/tunes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/core/music.h"
#include "door/ports/console.h"
#include "door/ports/speaker.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "door/runtime/status.h"
#include "game_fixture.h"

namespace game {
namespace {

using testing::GameTest;

class RecordingSpeaker final : public door::SpeakerOutput {
 public:
  void Submit(const std::vector<door::ToneEvent>& events) override { submitted.push_back(events); }
  std::vector<std::vector<door::ToneEvent>> submitted;
};

class TunesTest : public GameTest {
 protected:
  TunesTest() {
    auto owned = std::make_unique<RecordingSpeaker>();
    speaker = owned.get();
    ctx.SetSpeaker(std::move(owned));
  }
  // Runs the farewell; returns the virtual milliseconds it took.
  int64_t RunFarewell() {
    const int64_t start = clock.MonotonicMs();
    EXPECT_EQ(door::testing::RunUntilEnd([&] { Farewell(ctx); }), 0);
    return clock.MonotonicMs() - start;
  }
  static bool IsSilentPause(const std::vector<door::ToneEvent>& events) {
    return events.size() == 1 && events[0].frequencyHz == 32000 &&
           std::abs(events[0].seconds - 9 / 18.2) < 1e-9;
  }
  RecordingSpeaker* speaker = nullptr;
};

TEST_F(TunesTest, StartTuneGoesToTheCallerAndOnlyTheSilentPauseToTheSpeaker) {
  const int64_t start = clock.MonotonicMs();
  PlayStartTune(ctx);
  // SI right after the SO puts a terminal without music back in its normal set.
  EXPECT_EQ(link->Sent(),
            std::string("\x1b[MS T 120 L8 o3 F. L16 C L8 F. L16 C  F C F  A o4 L8 C\x0e\x0f"));
  ASSERT_EQ(speaker->submitted.size(), 1u);
  EXPECT_TRUE(IsSilentPause(speaker->submitted[0]));
  // In the foreground the program waits for the pause.
  EXPECT_GE(clock.MonotonicMs() - start, 494);
  EXPECT_TRUE(ctx.music.foreground);
}

TEST_F(TunesTest, InLocalModeNothingIsSentAndNothingHeard) {
  ctx.ComPort = 0;
  PlayStartTune(ctx);
  EXPECT_GE(RunFarewell(), 494);
  EXPECT_EQ(link->Sent().find("\x1b[M"), std::string::npos);
  EXPECT_EQ(link->Sent().find('\x0e'), std::string::npos);
  ASSERT_EQ(speaker->submitted.size(), 2u);
  EXPECT_TRUE(IsSilentPause(speaker->submitted[0]));
  EXPECT_TRUE(IsSilentPause(speaker->submitted[1]));
}

TEST_F(TunesTest, WithoutMusicForTheCallerNeitherTuneIsSentButTheLightShowIs) {
  ctx.callerTerminal.music = false;
  ctx.LocalMusic = "1    ";  // the local speaker does not depend on it
  PlayStartTune(ctx);
  EXPECT_EQ(link->Sent(), "");
  RunFarewell();
  const std::string& sent = link->Sent();
  EXPECT_EQ(sent.find("\x1b[M"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[30;40m"), std::string::npos);
  EXPECT_EQ(sent.find('\x0e'), std::string::npos);
  EXPECT_NE(sent.find("\x1b[12;22H"), std::string::npos);
  EXPECT_NE(sent.find(door::AnsiCursor(12, 23) + door::AnsiColour(15, 0) + "P"), std::string::npos);
  EXPECT_EQ(speaker->submitted.size(), 4u);  // two pauses, two tunes
}

TEST_F(TunesTest, WithLocalMusicTheFanfarePlaysInTheBackgroundAfterThePause) {
  ctx.LocalMusic = "1    ";
  const int64_t start = clock.MonotonicMs();
  PlayStartTune(ctx);
  ASSERT_EQ(speaker->submitted.size(), 2u);
  EXPECT_TRUE(IsSilentPause(speaker->submitted[0]));
  door::MusicState state;
  const auto tune = door::ParseMusic(kStartTuneLocal, state);
  ASSERT_EQ(speaker->submitted[1].size(), tune.size());
  EXPECT_EQ(speaker->submitted[1][0].frequencyHz, tune[0].frequencyHz);
  // Queued in the background: the program does not wait; the player is left in the
  // foreground.
  EXPECT_LT(clock.MonotonicMs() - start, 100);
  EXPECT_TRUE(ctx.music.foreground);
}

TEST_F(TunesTest, FarewellSendsTheClosingTuneRunsTheLightShowAndClosesTheLink) {
  const int64_t took = RunFarewell();
  const std::string& sent = link->Sent();
  const std::string music =
      "\x1b[30;40m\x1b[MB T 60 MS o3 L16 f f L10 g L16 e c ML L8 E d L8 C \x0e\x0f";
  const size_t musicAt = sent.find(music);
  ASSERT_NE(musicAt, std::string::npos);
  const size_t cursorAt = sent.find("\x1b[12;22H", musicAt + music.size());
  EXPECT_EQ(cursorAt, musicAt + music.size());

  // The caller sees two bright characters run from both ends: 2 and 36, 3 and 35, ...
  const std::string line(kFarewellLine);
  const std::string bright = door::AnsiColour(15, 0);
  size_t at = cursorAt;
  for (int i = 2; i <= 36; ++i) {
    for (const auto& [index, col] : {std::pair{i, 21 + i}, std::pair{38 - i, 59 - i}}) {
      const std::string piece = door::AnsiCursor(12, col) + bright + line[index - 1];
      const size_t found = sent.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "step " << i << " column " << col;
      at = found + piece.size();
    }
  }
  // The line ends in plain colour.
  EXPECT_EQ(Text(12, 22, 36), line);
  for (int col = 22; col < 58; ++col) {
    EXPECT_EQ(ctx.screen.At(12, col).fg, 9) << col;
    EXPECT_EQ(ctx.screen.At(12, col).bg, 0) << col;
  }
  EXPECT_EQ(ctx.screen.At(1, 1).bg, 0);
  EXPECT_FALSE(link->IsOpen());
  EXPECT_GE(link->CloseCount(), 1);
  // The silent pause and 35 short waits of the light show.
  EXPECT_GE(took, 494 + 35 * kLightShowStepMs);
}

TEST_F(TunesTest, SysopKeysAreServicedDuringTheLightShow) {
  door::InstallEventTraps(ctx);
  ctx.TimeLeft = 30;
  Sysop(door::kKeyF2, 700);  // after the silent pause
  RunFarewell();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(ctx.TimeLeft, 35);
}

TEST_F(TunesTest, WithLocalMusicTheFarewellWaitsForItsTune) {
  const int64_t withoutMusic = RunFarewell();
  ctx.LocalMusic = "1    ";
  speaker->submitted.clear();
  const int64_t withMusic = RunFarewell();
  ASSERT_EQ(speaker->submitted.size(), 2u);
  EXPECT_TRUE(IsSilentPause(speaker->submitted[0]));
  door::MusicState state;
  const double tuneSeconds = door::TotalSeconds(door::ParseMusic(kFarewellTuneLocal, state));
  EXPECT_GT(tuneSeconds, 1.0);
  EXPECT_NEAR(static_cast<double>(withMusic - withoutMusic), tuneSeconds * 1000, 5);
}

}  // namespace
}  // namespace game
