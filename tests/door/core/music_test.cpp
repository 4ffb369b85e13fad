#include "door/core/music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door {
namespace {

// Equal-tempered frequencies, worked out by hand from A in O2 = 440 Hz.
constexpr double kO0C = 65.406;
constexpr double kO0CFlat = 61.735;
constexpr double kO1A = 220.0;
constexpr double kO2AFlat = 415.305;
constexpr double kO2A = 440.0;
constexpr double kO2ASharp = 466.164;
constexpr double kO2A2 = 880.0;  // A in O3
constexpr double kO3C = 523.251;
constexpr double kO3D = 587.330;
constexpr double kO3E = 659.255;
constexpr double kO3F = 698.456;
constexpr double kO3G = 783.991;
constexpr double kO3B = 987.767;
constexpr double kO4C = 1046.502;
constexpr double kO4A = 1760.0;
constexpr double kO6A = 7040.0;
constexpr double kO6B = 7902.133;

void ExpectEvents(const std::vector<ToneEvent>& actual, const std::vector<ToneEvent>& expected,
                  const std::string& text) {
  ASSERT_EQ(actual.size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].frequencyHz, expected[i].frequencyHz, 0.001) << text << " entry " << i;
    EXPECT_NEAR(actual[i].seconds, expected[i].seconds, 1e-9) << text << " entry " << i;
  }
}

struct MusicCase {
  const char* text;
  std::vector<ToneEvent> expected;
};

// Each text starts from the defaults: T120 L4 O4 MN MF. At T120 a quarter note is 0.5 s.
const MusicCase kCases[] = {
    // Articulation: 7/8, 3/4 or all of the note sounds, the rest is silent.
    {"T120 L4 MN A", {{kO4A, 0.4375}, {0, 0.0625}}},
    {"MS A", {{kO4A, 0.375}, {0, 0.125}}},
    {"ML A", {{kO4A, 0.5}}},
    // Dots: x3/2, x9/4, x27/8; a fourth dot adds nothing.
    {"L8.C", {{kO4C, 0.375 * 7 / 8}, {0, 0.375 / 8}}},
    {"ML A4.", {{kO4A, 0.75}}},
    {"ML A4..", {{kO4A, 1.125}}},
    {"ML A4...", {{kO4A, 1.6875}}},
    {"ML A4....", {{kO4A, 1.6875}}},
    {"ML L8. A A16", {{kO4A, 0.375}, {kO4A, 0.125}}},  // an own length drops L's dot
    {"ML L8. A.", {{kO4A, 0.5625}}},                   // L's dot and the note's add up
    // A note's own length is for that note only.
    {"ML A8 A", {{kO4A, 0.25}, {kO4A, 0.5}}},
    // Octaves, letters in either case, sharps and flats.
    {"o3 B", {{kO3B, 0.4375}, {0, 0.0625}}},
    {"ML O2 A o2 a", {{kO2A, 0.5}, {kO2A, 0.5}}},
    {"ML O0 C", {{kO0C, 0.5}}},
    {"ML O2 A# A+ A-", {{kO2ASharp, 0.5}, {kO2ASharp, 0.5}, {kO2AFlat, 0.5}}},
    {"ML O2 B#", {{kO3C, 0.5}}},
    {"ML O0 C-", {{kO0CFlat, 0.5}}},
    {"ML O2 > A", {{kO2A2, 0.5}}},
    {"ML O4 <<< A", {{kO1A, 0.5}}},
    {"ML O6 > A", {{kO6A, 0.5}}},  // kept within 0..6
    {"ML O0 < O0 > < < A", {{110.0, 0.5}}},
    // N: note numbers from C in O0 = 1; N0 is a rest of the full length.
    {"ML N34", {{kO2A, 0.5}}},
    {"N0", {{0, 0.5}}},
    {"ML N1 N85", {{kO0C, 0.5}, {kO6B, 0.5}}},  // 85 is clamped to 84
    {"L8 N0.", {{0, 0.375}}},
    // P: a pause of 1/n, dots apply, never shortened by the articulation.
    {"P4", {{0, 0.5}}},
    {"MS P2", {{0, 1.0}}},
    {"P8.", {{0, 0.375}}},
    {"P0", {{0, 2.0}}},  // clamped to 1
    // Tempo: a whole note lasts 240 / T seconds.
    {"T60 ML A", {{kO4A, 1.0}}},
    {"T 255 ML A", {{kO4A, 240.0 / 255 / 4}}},
    // Out-of-range numbers are clamped.
    {"T10 ML A", {{kO4A, 1.875}}},  // T32
    {"T300 ML A", {{kO4A, 240.0 / 255 / 4}}},
    {"T99999999999999999999999 ML A", {{kO4A, 240.0 / 255 / 4}}},
    {"ML L0 A", {{kO4A, 2.0}}},  // L1
    {"ML L99 A", {{kO4A, 0.03125}}},
    {"ML A0 A99", {{kO4A, 2.0}, {kO4A, 0.03125}}},
    {"ML O9 A", {{kO6A, 0.5}}},
    // A command without its number is ignored; unknown characters are skipped.
    {"T ML A", {{kO4A, 0.5}}},
    {"ML Z A ; X =!", {{kO4A, 0.5}}},
    {"M A", {{kO4A, 0.4375}, {0, 0.0625}}},  // a lone M changes nothing
    {"", {}},
    {"  \t ", {}},
};

TEST(ParseMusic, DurationsAndFrequencies) {
  for (const MusicCase& c : kCases) {
    MusicState state;
    ExpectEvents(ParseMusic(c.text, state), c.expected, c.text);
  }
}

TEST(ParseMusic, StartTuneAsPlayedLocally) {
  MusicState state;
  auto events = ParseMusic("T 120 L16 MN o3 B B L4 o4 C", state);
  ExpectEvents(events,
               {{kO3B, 0.109375},
                {0, 0.015625},
                {kO3B, 0.109375},
                {0, 0.015625},
                {kO4C, 0.4375},
                {0, 0.0625}},
               "start tune");
  EXPECT_NEAR(TotalSeconds(events), 0.75, 1e-9);
}

TEST(ParseMusic, ClosingTuneAsPlayedLocally) {
  MusicState state;
  auto events = ParseMusic("T 60 MS o3 L16 f f L10 g L16 e c ML L8 E D L8 C ", state);
  // At T60 a 1/16 note is 0.25 s, a 1/10 note 0.4 s and a 1/8 note 0.5 s.
  ExpectEvents(events,
               {{kO3F, 0.1875},
                {0, 0.0625},
                {kO3F, 0.1875},
                {0, 0.0625},
                {kO3G, 0.3},
                {0, 0.1},
                {kO3E, 0.1875},
                {0, 0.0625},
                {kO3C, 0.1875},
                {0, 0.0625},
                {kO3E, 0.5},
                {kO3D, 0.5},
                {kO3C, 0.5}},
               "closing tune");
  EXPECT_NEAR(TotalSeconds(events), 2.9, 1e-9);
}

TEST(ParseMusic, StateLastsIntoTheNextText) {
  MusicState state;
  EXPECT_TRUE(state.foreground);
  EXPECT_TRUE(ParseMusic("MB T60 O2 L8. MS", state).empty());
  EXPECT_FALSE(state.foreground);
  // T60, O2, a dotted 1/8 (0.75 s), staccato: all carried over.
  ExpectEvents(ParseMusic("A", state), {{kO2A, 0.5625}, {0, 0.1875}}, "carried state");
  EXPECT_FALSE(state.foreground);
  ParseMusic("mf", state);
  EXPECT_TRUE(state.foreground);
  ParseMusic("mb", state);
  EXPECT_FALSE(state.foreground);
}

TEST(ParseMusic, ArbitraryBytesNeverBreakIt) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  std::string dots = "ML A" + std::string(100'000, '.');
  MusicState state;
  auto events = ParseMusic(every + every, state);
  for (const ToneEvent& e : events) {
    EXPECT_GE(e.seconds, 0);
    EXPECT_LE(e.seconds, 240.0 / 32 * 27 / 8);  // the longest note there is
  }
  MusicState fresh;
  ExpectEvents(ParseMusic(dots, fresh), {{kO4A, 1.6875}}, "many dots");
}

TEST(ToneForTicks, TicksAreEighteenPointTwoPerSecond) {
  const struct {
    double ticks;
    double seconds;
  } cases[] = {{9, 0.494505}, {1, 0.054945}, {2, 0.109890}, {18.2, 1.0}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    ToneEvent tone = ToneForTicks(32000, c.ticks);
    EXPECT_EQ(tone.frequencyHz, 32000) << c.ticks;
    EXPECT_NEAR(tone.seconds, c.seconds, 1e-6) << c.ticks;
  }
}

}  // namespace
}  // namespace door
