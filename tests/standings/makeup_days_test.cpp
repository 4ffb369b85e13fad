// Make-up and play-ahead days: the calendar, the choosing loop and the ways out.
#include "standings/makeup_days.h"

#include <gtest/gtest.h>

#include "door/runtime/context.h"
#include "standings/player_file.h"
#include "standings/standings.h"
#include "standings_fixture.h"
#include "testing/harness.h"

namespace standings {
namespace {

using testing::FarewellProbe;
using testing::RecordWith;
using testing::WritePlayerFile;

// The calendar as letters, day 1 first.
std::string Letters(const Calendar& calendar) {
  std::string letters;
  // Index 6 is the state's letter: a cell text is a four-character colour code, two blanks, the
  // letter and a blank, so "||E0  c " gives "c".
  for (DayState state : calendar.days) letters += CellText(state)[6];
  return letters;
}

TEST(MakeUpCalendar, StatesOfTheDays) {
  struct Case {
    const char* what;
    std::string record;
    int today;
    int daysInMonth;
    std::string letters;
    int choosable;
  };
  // Days up to today + 3 can be chosen, cut off at the month's end, unless their hands are used
  // up; a partly played day still counts. On the 10th that is 13 days, less the completed 10th:
  // 12. On February 27 the limit would be 30, so it stops at 28.
  const Case cases[] = {
      {"the 10th, day 10 used up", RecordWith("A", {{10, 3, 300}}), 10, 31,
       "OOOOOOOOOcOOO" + std::string(18, 'u'), 12},
      {"one of three hands on day 4", RecordWith("A", {{4, 1, 50}}), 10, 30,
       "OOOPOOOOOOOOO" + std::string(17, 'u'), 13},
      {"the 30th of a 31-day month", RecordWith("A", {{30, 3, 9}}), 30, 31,
       std::string(29, 'O') + "cO", 30},
      {"February of a common year", NewRecord("A"), 27, 28, std::string(28, 'O'), 28},
      {"everything up to today + 3 played",
       [] {
         std::string r = NewRecord("A");
         for (int d = 1; d <= 13; ++d) r = ReplaceDaySlot(r, d, "3", "  10");
         return r;
       }(),
       10, 31, std::string(13, 'c') + std::string(18, 'u'), 0},
  };
  for (const Case& c : cases) {
    const Calendar calendar = BuildCalendar(c.record, 3, c.today, c.daysInMonth);
    EXPECT_EQ(Letters(calendar), c.letters) << c.what;
    EXPECT_EQ(calendar.choosable, c.choosable) << c.what;
  }
}

TEST(MakeUpCalendar, CellTextsCarryTheirColourCodes) {
  // The first four characters set the colour and take no room on the screen, which leaves four
  // visible columns for each day.
  EXPECT_EQ(CellText(DayState::Completed), "||E0  c ");
  EXPECT_EQ(CellText(DayState::Open), "||C0  O ");
  EXPECT_EQ(CellText(DayState::Partial), "||C0  P ");
  EXPECT_EQ(CellText(DayState::Unavailable), "||E0  u ");
}

class MakeUpDays : public ::testing::Test {
 protected:
  door::testing::Scenario scenario;  // 03-10-2026, a 31-day month
  // Index 5 holds the turns left and indexes 6 and 7 the day in two digits: "010" is no turns left
  // on day 10. Choosing day 4, with one of its three hands played, makes it "204".
  std::string StatusFlags = "0000N010NN";
  std::string TurnsPerDay = "3";
  // Each entry is day, hands, score. With three turns a day, days 10 and 2 are completed and day 4
  // is partial.
  std::string PlayerLine = RecordWith("TOM", {{10, 3, 300}, {4, 1, 50}, {2, 3, 120}});
  FarewellProbe farewell;

  void SetUp() override { WritePlayerFile(scenario, DefaultHeader("0326"), {PlayerLine}); }
  // Gives -1 when the offer returns to its caller because a day was chosen, and 0 when the call
  // ends inside it.
  int Offer() {
    return door::testing::RunUntilEnd([&] {
      OfferMakeUpDays(scenario.ctx, StatusFlags, PlayerLine, TurnsPerDay, farewell.Get());
    });
  }
  // Searches everything sent since the last ClearSent, so it also finds text that has since been
  // overwritten on the screen.
  size_t Count(const std::string& text) const {
    const std::string& sent = scenario.link->Sent();
    size_t count = 0;
    for (size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(MakeUpDays, EnterMeansYesAndTheCalendarShowsEveryDay) {
  // Enter answers the first question, "y" the day question, and "4" with Enter names the day.
  scenario.CallerTypes("\ry4\r");
  EXPECT_EQ(Offer(), -1) << "a chosen day returns to the game";
  EXPECT_EQ(StatusFlags, "0000N204NN") << "day 4 has one of three hands played";
  // Cells are four columns wide from column 20, with the letter in the third: day 1's is at column
  // 22, day 2's at 26. Days 1 to 10 fill one row, and the last row takes 21 to 31.
  EXPECT_EQ(scenario.Text(7, 20, 39), "  1   2   3   4   5   6   7   8   9  10");
  EXPECT_EQ(scenario.Text(8, 20, 40), "  O   c   O   P   O   O   O   O   O   c ");
  EXPECT_EQ(scenario.Text(11, 20, 16), "  O   O   O   u ");
  EXPECT_EQ(scenario.Text(13, 20, 43), " 21  22  23  24  25  26  27  28  29  30  31");
  std::string unavailable;
  for (int day = 21; day <= 31; ++day) unavailable += "  u ";
  EXPECT_EQ(scenario.Text(14, 20, 44), unavailable);
  // The cells' colour codes as the markup reads them: "E" is 12, "C" is 10, "B" is 9.
  EXPECT_EQ(scenario.CellAt(8, 22).fg, 10);  // O
  EXPECT_EQ(scenario.CellAt(8, 21).fg, 10);  // the blanks before a letter share its colour
  EXPECT_EQ(scenario.CellAt(8, 26).fg, 12);  // c
  EXPECT_EQ(scenario.Text(17, 4, 19), "c - Completed Days ");
  EXPECT_EQ(scenario.CellAt(17, 4).fg, 12);
  EXPECT_EQ(scenario.CellAt(17, 6).fg, 9);
  EXPECT_EQ(farewell.calls, 0);
}

TEST_F(MakeUpDays, UnavailableAnswersAskAgainUntilAnOpenDay) {
  // 0, nothing, a completed day, five days ahead, beyond the month; then 7.
  scenario.CallerTypes("y");
  for (const char* answer : {"0\r", "\r", "2\r", "15\r", "32\r"}) {
    // The day question comes back after a refused day, so every answer needs its own "y" in front.
    scenario.CallerTypes(std::string("y") + answer);
  }
  scenario.CallerTypes("y7\r");
  EXPECT_EQ(Offer(), -1);
  EXPECT_TRUE(scenario.waiter.Done());
  EXPECT_EQ(Count("That day is not available.."), 5u);
  EXPECT_EQ(StatusFlags, "0000N307NN") << "7 becomes 07, with its three turns";
}

TEST_F(MakeUpDays, ThePlayAheadLimitIsThreeDays) {
  // The limit is 10 + 3 = 13, so 14 is refused once and 13 is taken.
  scenario.CallerTypes("yy14\ry13\r");
  EXPECT_EQ(Offer(), -1);
  EXPECT_EQ(Count("That day is not available.."), 1u);
  EXPECT_EQ(StatusFlags.substr(5, 3), "313");
}

// The scoreboard and the farewell are the game's way out (it knows whether the call
// recorded a hand, which decides the bulletin): the make-up days only say goodbye.
TEST_F(MakeUpDays, DecliningSaysGoodbyeAndLeavesThroughTheGame) {
  struct Case {
    const char* keys;
    const char* what;
  };
  const Case cases[] = {{"n", "N at the first question"}, {"yN", "N at the day question"}};
  for (const Case& c : cases) {
    // Both cases share one scenario: without clearing, the second would count the first one's
    // goodbye as well.
    scenario.link->ClearSent();
    farewell.calls = 0;
    scenario.CallerTypes(c.keys);
    const int pausesBefore = scenario.waiter.PauseWaits();
    EXPECT_EQ(Offer(), 0) << c.what;
    EXPECT_EQ(farewell.calls, 1) << c.what;
    EXPECT_TRUE(scenario.waiter.Done()) << c.what;
    EXPECT_EQ(Count("O.K...  Thanks for playing.  See you tomorrow!"), 1u) << c.what;
    EXPECT_EQ(scenario.Text(22, 17, 46), "O.K...  Thanks for playing.  See you tomorrow!")
        << c.what << ": the goodbye is still there when the game takes over";
    EXPECT_GT(scenario.waiter.PauseWaits(), pausesBefore) << c.what << ": no pause after it";
    EXPECT_EQ(Count("S C O R E B O A R D"), 0u) << c.what;
    EXPECT_FALSE(scenario.dir.Exists("TAVI-ON.ANS")) << c.what;
    EXPECT_EQ(StatusFlags, "0000N010NN") << c.what;
  }
}

TEST_F(MakeUpDays, WithNoOpenDayTheCallEndsWithoutTouchingTheFile) {
  std::string full = NewRecord("TOM");
  // Days 1 to 13 are all that can be reached on the 10th, so filling them leaves nothing to
  // choose.
  for (int day = 1; day <= 13; ++day) full = ReplaceDaySlot(full, day, "3", "  10");
  PlayerLine = full;
  // SetUp has already written the default record, so the file must be replaced along with
  // PlayerLine for the two to agree.
  WritePlayerFile(scenario, DefaultHeader("0326"), {full});
  const std::string before = scenario.dir.Read(kPlayerFileName);
  scenario.CallerTypes("y");
  EXPECT_EQ(Offer(), 0);
  EXPECT_EQ(Count("You have no make-up days available."), 1u);
  EXPECT_EQ(Count("Do you want to make up a day?"), 0u);
  EXPECT_EQ(farewell.calls, 1);
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before);
}

TEST(MakeUpDaysInFebruary, TheThirdRowEndsAtTheTwentyEighth) {
  door::testing::Scenario scenario(door::WallTime{2026, 2, 27, 9, 0, 0, 0});
  std::string flags = "0000N027NN";
  std::string line = RecordWith("TOM", {{27, 3, 30}});
  WritePlayerFile(scenario, DefaultHeader("0226"), {line});
  FarewellProbe farewell;
  // Here Enter answers the day question, which shows that it means yes there too.
  scenario.CallerTypes("y\r28\r");
  OfferMakeUpDays(scenario.ctx, flags, line, "3", farewell.Get());
  // Eight cells end at day 28; the 13 blanks prove that 29 to 31 are not drawn.
  EXPECT_EQ(scenario.Text(13, 20, 44), " 21  22  23  24  25  26  27  28" + std::string(13, ' '));
  EXPECT_EQ(scenario.Text(14, 20, 36), "  O   O   O   O   O   O   c   O " + std::string(4, ' '));
  EXPECT_EQ(flags.substr(5, 3), "328");
}

}  // namespace
}  // namespace standings
