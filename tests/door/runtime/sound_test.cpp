#include "door/runtime/sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door/core/music.h"
#include "door/core/square_wave.h"
#include "door/platform/speaker_alsa.h"
#include "door/ports/speaker.h"
#include "door/runtime/null_backends.h"
#include "testing/harness.h"

namespace door {
namespace {

// Keeps every entry it is given, so a test can see what the speaker was asked to play.
class RecordingSpeaker final : public SpeakerOutput {
 public:
  explicit RecordingSpeaker(std::vector<ToneEvent>& played) : played_(played) {}
  void Submit(const std::vector<ToneEvent>& events) override {
    played_.insert(played_.end(), events.begin(), events.end());
  }

 private:
  std::vector<ToneEvent>& played_;
};

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() { scenario.ctx.SetSpeaker(std::make_unique<RecordingSpeaker>(played)); }
  int64_t ElapsedMs() const { return scenario.clock.MonotonicMs() - startMs; }

  std::vector<ToneEvent> played;
  testing::Scenario scenario;
  int64_t startMs = scenario.clock.MonotonicMs();
};

TEST_F(SoundTest, ForegroundToneWaitsItsTicks) {
  const struct {
    double frequencyHz;
    double ticks;
    int64_t milliseconds;  // ticks / 18.2 s, rounded
  } cases[] = {{32000, 9, 495}, {800, 2, 110}, {1200, 1, 55}};
  for (const auto& c : cases) {
    played.clear();
    startMs = scenario.clock.MonotonicMs();
    SoundTone(scenario.ctx, c.frequencyHz, c.ticks);
    EXPECT_NEAR(static_cast<double>(ElapsedMs()), c.milliseconds, 1) << c.frequencyHz;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].frequencyHz, c.frequencyHz);
    EXPECT_NEAR(played[0].seconds, c.ticks / 18.2, 1e-9);
  }
}

TEST_F(SoundTest, ForegroundTuneTakesItsFullTimeEvenUnheard) {
  scenario.ctx.SetSpeaker(MakeSilentSpeaker());
  PlayMusic(scenario.ctx, "T 60 MS o3 L16 f f L10 g L16 e c ML L8 E D L8 C ");
  EXPECT_NEAR(static_cast<double>(ElapsedMs()), 2900, 1);
}

TEST_F(SoundTest, BackgroundReturnsAtOnceAndTheModeLasts) {
  PlayMusic(scenario.ctx, "MB T 120 L16 MN o3 B B L4 o4 C");
  EXPECT_EQ(ElapsedMs(), 0);
  EXPECT_EQ(played.size(), 6u);
  EXPECT_FALSE(scenario.ctx.music.foreground);

  SoundTone(scenario.ctx, 32000, 9);  // still background
  EXPECT_EQ(ElapsedMs(), 0);
  ASSERT_EQ(played.size(), 7u);
  EXPECT_EQ(played.back().frequencyHz, 32000);

  PlayMusic(scenario.ctx, "MF");  // a mode switch alone plays and waits for nothing
  EXPECT_TRUE(scenario.ctx.music.foreground);
  EXPECT_EQ(played.size(), 7u);
  EXPECT_EQ(ElapsedMs(), 0);

  PlayMusic(scenario.ctx, "A");  // T120 L4 from the earlier text: 0.5 s
  EXPECT_NEAR(static_cast<double>(ElapsedMs()), 500, 1);
}

TEST_F(SoundTest, SwitchingToBackgroundInsideTheTextDoesNotWait) {
  PlayMusic(scenario.ctx, "T120 L4 A MB A");
  EXPECT_EQ(ElapsedMs(), 0);
  EXPECT_EQ(played.size(), 4u);
}

TEST(SquareWave, RendersHalfCyclesOfTheFrequency) {
  const struct {
    double frequencyHz;
    unsigned rate;
    std::vector<int> signs;  // +1 high, -1 low
  } cases[] = {
      {11025, 44100, {1, 1, -1, -1, 1, 1, -1, -1}},
      {1000, 8000, {1, 1, 1, 1, -1, -1, -1, -1, 1}},
      {2000, 6000, {1, 1, -1, 1, 1, -1}},  // 1/3 cycle a sample
  };
  for (const auto& c : cases) {
    std::vector<int16_t> samples(c.signs.size());
    double phase = 0;
    RenderSquareWave(c.frequencyHz, c.rate, 1000, phase, samples);
    for (size_t i = 0; i < samples.size(); ++i)
      EXPECT_EQ(samples[i], 1000 * c.signs[i]) << c.frequencyHz << " sample " << i;
  }
}

TEST(SquareWave, StaysInPhaseAcrossBuffers) {
  std::vector<int16_t> whole(37), split(37);
  double phase = 0;
  RenderSquareWave(700, 8000, 500, phase, whole);
  phase = 0;
  RenderSquareWave(700, 8000, 500, phase, std::span(split).first(13));
  RenderSquareWave(700, 8000, 500, phase, std::span(split).subspan(13));
  EXPECT_EQ(whole, split);
}

TEST(SquareWave, InaudibleFrequenciesRenderAsZeros) {
  const double inaudible[] = {32000, 22050, 1e9, 0, -440};
  for (double frequencyHz : inaudible) {
    std::vector<int16_t> samples(256, 7);
    double phase = 0.25;
    RenderSquareWave(frequencyHz, 44100, 6000, phase, samples);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }))
        << frequencyHz;
    EXPECT_FALSE(AudibleAt(frequencyHz, 44100)) << frequencyHz;
  }
  EXPECT_TRUE(AudibleAt(22049, 44100));
  EXPECT_TRUE(AudibleAt(32000, 96000));
}

TEST(SquareWave, SampleCountsKeepTheExactTotal) {
  double carry = 0;
  uint64_t total = 0;
  for (int i = 0; i < 4; ++i) total += SamplesFor(0.0625, 44100, carry);  // 2756.25 each
  EXPECT_EQ(total, 11025u);
  carry = 0;
  total = 0;
  for (int i = 0; i < 182; ++i) total += SamplesFor(1 / 18.2, 8000, carry);  // 10 s
  EXPECT_EQ(total, 80000u);
  carry = 0;
  EXPECT_EQ(SamplesFor(-1, 44100, carry), 0u);
}

// This machine may have no sound device: the speaker must then stay silent, take what it
// is given without blocking, and stop at once even with a minute of music queued.
TEST(AlsaSpeaker, WithoutADeviceItTakesMusicAndStops) {
  auto speaker = MakeAlsaSpeaker();
  MusicState state;
  speaker->Submit({ToneForTicks(32000, 9)});  // inaudible: never opens the device
  speaker->Submit(ParseMusic("T 120 L16 MN o3 B B L4 o4 C", state));
  speaker->Submit({{0, 60.0}, {440, 60.0}});
  auto before = std::chrono::steady_clock::now();
  speaker->Stop();
  // Stop discards the queue: returning within seconds (not a minute) shows nothing waited.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  speaker->Submit({{440, 60.0}});  // ignored after Stop
  speaker->Stop();                 // a second Stop is harmless
}

// The threads of this process and whether libasound is mapped into it.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}
bool AlsaLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libasound") != std::string::npos) return true;
  }
  return false;
}

// A call without local music hands the speaker only the inaudible pauses: no thread is
// started for them and libasound is not loaded. The first tone to be heard starts the
// thread, and Stop ends it. (In a child process: one thread to begin with, and no other test's
// speaker has loaded the library there.)
TEST(AlsaSpeaker, NothingStartsUntilATuneMustBeHeard) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    const size_t threads = ThreadCount();
    if (AlsaLibraryMapped()) failed |= 1;
    auto speaker = MakeAlsaSpeaker();
    speaker->Submit({ToneForTicks(32000, 9)});  // the silent pause before a tune
    speaker->Submit({{0, 0.5}});                // a rest
    if (ThreadCount() != threads) failed |= 2;
    if (AlsaLibraryMapped()) failed |= 4;
    speaker->Submit({{440, 0.05}});
    if (ThreadCount() != threads + 1) failed |= 8;
    speaker->Stop();
    // Joined; the kernel lists a thread a moment longer than the join waits for.
    while (ThreadCount() > threads) std::this_thread::yield();
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int failed = WEXITSTATUS(status);
  EXPECT_EQ(failed & 1, 0) << "libasound was mapped before any speaker";
  EXPECT_EQ(failed & 2, 0) << "a thread started for inaudible tones";
  EXPECT_EQ(failed & 4, 0) << "libasound was loaded for inaudible tones";
  EXPECT_EQ(failed & 8, 0) << "no player thread for an audible tone";
}

TEST(AlsaSpeaker, DestroyedWhileASilenceIsPending) {
  auto before = std::chrono::steady_clock::now();
  {
    auto speaker = MakeAlsaSpeaker();
    speaker->Submit({{0, 60.0}});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

// With a device that opens (ALSA's file plugin, set up through a private ~/.asoundrc in a
// child process), the samples written are the square wave, and the 32000 Hz pause between
// the two tones is written as zeros of the same length.
TEST(AlsaSpeaker, WritesTheSquareWaveToTheDevice) {
  if (!std::filesystem::exists("/usr/share/alsa/alsa.conf")) GTEST_SKIP() << "no ALSA setup";
  char pattern[] = "/tmp/speaker-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path home = pattern;
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() { std::filesystem::remove_all(path); }
  } removeAtEnd{home};
  const std::filesystem::path output = home / "out.raw";
  std::ofstream(home / ".asoundrc") << "pcm.!default { type file slave.pcm { type null } file \""
                                    << output.string() << "\" format \"raw\" }\n";
  // 441 Hz at 44100 is 100 samples a cycle, 882 Hz 50; 10 ms is 441 samples.
  const size_t expectedSamples = 441 + 441 + 882;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    auto speaker = MakeAlsaSpeaker();
    speaker->Submit({{441, 0.01}, {32000, 0.01}, {882, 0.02}});
    // The null device takes samples as fast as they come: wait until all are written
    // (thirty seconds at the least only stop a hang; libasound loads in this process).
    for (int i = 0; i < 3000; ++i) {
      std::error_code error;
      auto size = std::filesystem::file_size(output, error);
      if (!error && size >= expectedSamples * 2) {
        speaker.reset();
        _exit(0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the device got too few samples";

  std::ifstream in(output, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), expectedSamples * 2);
  std::vector<int16_t> samples(expectedSamples);
  std::memcpy(samples.data(), bytes.data(), bytes.size());  // S16 little-endian, this host's order

  const int16_t level = samples[0];
  ASSERT_GT(level, 0);
  auto expectedAt = [&](size_t i) -> int {
    if (i < 441) return (i % 100) < 50 ? level : -level;
    if (i < 882) return 0;
    return ((i - 882) % 50) < 25 ? level : -level;
  };
  for (size_t i = 0; i < expectedSamples; ++i)
    ASSERT_EQ(samples[i], expectedAt(i)) << "sample " << i;
}

}  // namespace
}  // namespace door
