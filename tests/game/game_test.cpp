// Whole calls: the start-up, hands played through the real loop with fixed deals, the
// requests that return to the same hand, the end of a hand, and the return-to-BBS action
// (F1 and carrier loss) with and without a hand to record.
#include "game/game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "game/cards.h"
#include "game/tunes.h"
#include "game_fixture.h"
#include "screens/cp437_text.h"
#include "standings/caller_node.h"

namespace game {
namespace {

using door::testing::ScriptedWaiter;
using testing::DeckOf;
using testing::GameTest;

// A falling rack with 11 12 13 first in the pile: switched into A-C they make one set.
DeckCards SetDeck() {
  return DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {11, 12, 13, 6});
}

class CallTest : public GameTest {
 protected:
  // True when the caller was sent `text` at (row, col) in the given colours.
  bool Sent(int row, int col, const std::string& text, int fg, int bg) const {
    return link->Sent().find(door::AnsiCursor(row, col) + door::AnsiColour(fg, bg) + text) !=
           std::string::npos;
  }
  void ExpectFarewellScreen() const {
    EXPECT_EQ(Text(12, 22, 36), std::string(kFarewellLine));
    EXPECT_FALSE(link->IsOpen());
  }
};

TEST(ResetFlagsAfterHandTest, KeepsTurnsAndDayClearsTheRest) {
  CallState call;
  call.StatusFlags = "0302N207YF";
  ResetFlagsAfterHand(call);
  EXPECT_EQ(call.StatusFlags, "0000N207NN");
  call.StatusFlags = "0503N031YQ";
  ResetFlagsAfterHand(call);
  EXPECT_EQ(call.StatusFlags, "0000N031NN");
}

TEST_F(CallTest, StartUpFillsTheCallStateInOrder) {
  clock.SetWall(door::WallTime{2026, 3, 9, 9, 30, 0, 0});
  dir.Write("StatHint.txt", "one\r\ntwo\r\nthree\r\n");
  const int title = Type("x");
  GameHooks hooks;
  hooks.doorStartup = [](door::DoorContext&) {
    return door::DoorConfig{{"0", "", "", "", "", "0", "DOOR.SYS", "4"}};
  };
  hooks.seed = 1;
  door::CommandLine commandLine;
  commandLine.configPath = "tavi.cfg";
  StartUp(ctx, call, commandLine, hooks);

  EXPECT_EQ(Text(Screen(title), 21, 33, 13), "PRESS ANY KEY");
  // The fanfare follows the title.
  EXPECT_NE(link->Sent().find(std::string(kStartTuneRemote)), std::string::npos);
  // The 9th: day digits 0 and 9; FindPlayer added the caller as line 2 of 2.
  EXPECT_EQ(call.StatusFlags, "0202N009NN");
  EXPECT_EQ(call.TurnsPerDay, "4");
  EXPECT_EQ(call.DeckPos, 0);
  EXPECT_EQ(PlayerRecord().substr(0, 20), "JOHN SMITH          ");
  ASSERT_EQ(ctx.status.hints.size(), 3u);
  EXPECT_GE(ctx.status.hintIndex, 1);
  EXPECT_LE(ctx.status.hintIndex, 3);
  EXPECT_TRUE(ctx.events.installed);
  EXPECT_TRUE(static_cast<bool>(ctx.events.returnToBbs));
  EXPECT_FALSE(ctx.events.rowsPaused);
}

TEST_F(CallTest, ConfigurationLineEightMustHoldOneToNine) {
  door::DoorConfig config{{"0", "", "", "", "", "0", "DOOR.SYS"}};
  try {
    TurnsPerDayFromConfig(ctx, config);
    ADD_FAILURE() << "a missing line 8 was accepted";
  } catch (const door::DoorError& error) {
    EXPECT_EQ(error.Number(), 62);
  }
  for (const char* bad : {"0", "10", "x", ""}) {
    config.lines = {"0", "", "", "", "", "0", "DOOR.SYS", bad};
    EXPECT_THROW(TurnsPerDayFromConfig(ctx, config), door::DoorError) << "'" << bad << "'";
  }
  config.lines.back() = "9";
  EXPECT_EQ(TurnsPerDayFromConfig(ctx, config), "9");
}

TEST_F(CallTest, FinishingAndQuittingBeforeTheFirstDrawUseNoTurn) {
  Type("x");
  Type("F");
  const int finalScore = Sysop(door::kKeyF2);  // comes during the end-of-hand pause
  const int another = Type("Y");
  const int secondHand = Type("Q");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());

  EXPECT_EQ(Text(Screen(finalScore), 13, 4, 28), "     FINAL SCORE!........   ");
  EXPECT_EQ(Text(Screen(finalScore), 15, 23, 4), "   0");
  EXPECT_EQ(Text(Screen(another), 13, 6, 23), " ANOTHER HAND?         ");
  EXPECT_EQ(Text(Screen(another), 15, 23, 4), "    ");
  // The next hand is still hand 1 of 3.
  EXPECT_EQ(Text(Screen(secondHand), 9, 10, 1), "1");
  EXPECT_EQ(Text(Screen(secondHand), 9, 16, 1), "3");
  EXPECT_EQ(Text(Screen(secondHand), 15, 23, 4), "   0");
  // Both hands were recorded with 0 points: no hand counted, the total rewritten.
  EXPECT_EQ(DaySlot(10), "0   0");
  // Quitting with turns left leaves through the scoreboard (bulletin) and the farewell.
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
  ExpectFarewellScreen();
}

TEST_F(CallTest, RequestsReturnToTheSameHand) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  const int beforeRedraw = Type("R");
  const int afterRedraw = Type("I");
  const int page1 = Type("x");
  const int page2 = Type("x");
  const int afterInstructions = Type("S");
  const int scoreboard = Type("k");
  const int afterScores = Type("F");
  Type("N");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());

  // Before the redraw: the set message and the switched cards in red.
  const door::ScreenImage& before = Screen(beforeRedraw);
  EXPECT_EQ(Text(before, 14, 18, 4), "YES!");
  EXPECT_EQ(before.At(CardCell(1).row, CardCell(1).col).fg, 4);

  for (int shot : {afterRedraw, afterInstructions, afterScores}) {
    SCOPED_TRACE(shot);
    const door::ScreenImage& screen = Screen(shot);
    EXPECT_EQ(CardsShown(screen), CardsShown(before));
    EXPECT_EQ(Text(screen, 15, 23, 4), "225 ");  // 3 pairs, 1 set, 5 x 13
    EXPECT_EQ(Text(screen, 16, 18, 3), "12 ");
    EXPECT_EQ(Text(screen, 3, 67, 2), "40");
    EXPECT_EQ(screen.At(3, 67).fg, 7);
    EXPECT_EQ(Text(screen, 14, 17, 12), "     Yes!   ");
    EXPECT_EQ(screen.At(14, 22).fg, 2);
    for (int card = 1; card <= kRackCards; ++card) {
      EXPECT_EQ(screen.At(CardCell(card).row, CardCell(card).col).fg, 6) << card;
    }
    // The name in the drop file's letter case after a redraw.
    EXPECT_EQ(Text(screen, 7, 16, 10), "John Smith");
  }
  // At the start of the hand the name came from the player file, in upper case.
  EXPECT_EQ(Text(Screen(1), 7, 16, 10), "JOHN SMITH");

  EXPECT_NE(Row(Screen(page1), 2).find("pg 1/2"), std::string::npos);
  EXPECT_NE(Row(Screen(page2), 2).find("pg 2/2"), std::string::npos);
  EXPECT_NE(Row(Screen(scoreboard), 23).find("PRESS <X>"), std::string::npos);
  // The hand went on after the requests and was recorded as it stood.
  EXPECT_EQ(DaySlot(10), "1 225");
}

TEST_F(CallTest, APerfectRackEndsInTheBonusRound) {
  // J is the only card out of order; 9 10 11 is the set.
  decks.push_back(DeckOf({2, 5, 9, 10, 11, 20, 30, 40, 45, 1}, {50}));
  Type("x");
  Type("\rJ");
  const int offer = Type("N");  // no wager
  const int another = Type("N");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());

  const door::ScreenImage& atOffer = Screen(offer);
  EXPECT_EQ(Text(atOffer, 11, 4, 29), "     CONGRATULATIONS!        ");
  EXPECT_EQ(Text(atOffer, 16, 4, 23), " Do you want to wager? ");
  // One set, perfect at the first draw: 180 + 100 + 100 + 75. The end of the hand names
  // the perfect hand, shows the score, then offers another.
  EXPECT_TRUE(Sent(14, 18, "YES!", 10, 0));
  EXPECT_TRUE(Sent(13, 6, "   PERFECT HAND!", 14, 0));
  EXPECT_TRUE(Sent(15, 23, "455", 14, 0));
  EXPECT_EQ(Text(Screen(another), 13, 6, 23), " ANOTHER HAND?         ");
  EXPECT_EQ(DaySlot(10), "1 455");
  // Leaving after the perfect hand rewrites the bulletin with it.
  EXPECT_NE(dir.Read("TAVI-ON.ANS").find("455"), std::string::npos);
  ExpectFarewellScreen();
}

// Without a question file the caller who wagers is told so in the round's box while the
// round pauses, and the perfect hand is recorded at its own score.
TEST_F(CallTest, AWagerWithoutAQuestionFileKeepsTheScoreAndSaysSo) {
  decks.push_back(DeckOf({2, 5, 9, 10, 11, 20, 30, 40, 45, 1}, {50}));
  Type("x");
  Type("\rJ");
  Type("Y");
  Type("50\r");
  const int during = Sysop(door::kKeyF2, 800);  // a key that changes nothing on screen
  const int another = Type("N");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());

  const door::ScreenImage& shown = Screen(during);
  EXPECT_EQ(Text(shown, 13, 9, 19), "No question today -");
  EXPECT_EQ(Text(shown, 14, 9, 18), "your score stands.");
  for (int col = 9; col < 27; ++col) {
    EXPECT_EQ(shown.At(14, col).fg, 14) << col;
    EXPECT_EQ(shown.At(14, col).bg, 0) << col;
  }
  EXPECT_EQ(Text(shown, 16, 4, 28), std::string(28, ' ')) << "the wager prompt is cleared";
  // Then the panel is back and the hand ends at 455 as scored.
  EXPECT_EQ(Text(Screen(another), 14, 5, 29), "3 in a Row?" + std::string(18, ' '));
  EXPECT_TRUE(Sent(15, 23, "455", 14, 0));
  EXPECT_EQ(DaySlot(10), "1 455");
  EXPECT_NE(dir.Read("ERROR.LOG").find(" 53  - File not found."), std::string::npos);
  ExpectFarewellScreen();
}

TEST_F(CallTest, TwoHandsInARowGetDifferentDealsFromOneSequence) {
  call.deckMaker = ShuffleDeck;  // the real shuffle
  Type("x");
  const int first = Type("F");
  Type("Y");
  const int second = Type("F");
  Type("N");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  const std::string rack1 = CardsShown(Screen(first));
  const std::string rack2 = CardsShown(Screen(second));
  EXPECT_NE(rack1, rack2);
  for (const std::string& rack : {rack1, rack2}) {
    std::set<std::string> cards;
    for (size_t i = 0; i < rack.size(); i += 2) cards.insert(rack.substr(i, 2));
    EXPECT_EQ(cards.size(), 10u) << rack;
  }
}

TEST_F(CallTest, TheFlagsAreClearedBetweenHands) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");  // a set: position 9 becomes "Y"
  Type("F");
  Type("Y");
  const int redraw = Type("R");
  const int afterRedraw = Type("Q");
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  // The second hand's redraw shows no "Yes!": position 9 went back to "N"; the turns
  // left came from the record: hand 2 of 3.
  EXPECT_EQ(Text(Screen(afterRedraw), 14, 17, 12), std::string(12, ' '));
  EXPECT_EQ(Text(Screen(redraw), 9, 10, 1), "2");
  EXPECT_EQ(Text(Screen(afterRedraw), 9, 10, 1), "2");
}

TEST_F(CallTest, TheLastTurnEndsWithNoMoreTurnsAndTheMakeUpOffer) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Type("Q");                     // quitting uses the one turn
  const int makeUp = Type("N");  // out of turns: no make-up day
  Type("k");                     // the scoreboard
  EXPECT_EQ(RunCall("1"), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(Sent(13, 6, " NO MORE TURNS TODAY!  ", 14, 0));
  EXPECT_NE(Row(Screen(makeUp), 11).find("You are out of turns"), std::string::npos);
  EXPECT_EQ(DaySlot(10), "1 225");
}

// A caller who plays the day's last turn and then turns down the make-up offer leaves
// through the scoreboard like one who leaves with turns left: the bulletin is rewritten
// with the call's hands. With one turn a day and with three.
class LastTurnTest : public CallTest, public ::testing::WithParamInterface<int> {};

TEST_P(LastTurnTest, DecliningTheMakeUpOfferWritesTheBulletin) {
  const int turns = GetParam();
  Type("x");
  for (int hand = 1; hand <= turns; ++hand) {
    decks.push_back(SetDeck());
    Type("\rA\rB\rC");
    Type("F");
    if (hand < turns) Type("Y");  // another hand
  }
  const int makeUp = Type("N");  // out of turns: no make-up day
  const int scoreboard = Type("k");
  EXPECT_EQ(RunCall(std::to_string(turns)), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_NE(Row(Screen(makeUp), 11).find("You are out of turns"), std::string::npos);
  EXPECT_NE(Row(Screen(scoreboard), 23).find("PRESS <X>"), std::string::npos);
  const std::string total = std::to_string(225 * turns);
  EXPECT_EQ(DaySlot(10), std::to_string(turns) + " " + total);
  const std::string bulletin = dir.Read("TAVI-ON.ANS");
  ASSERT_FALSE(bulletin.empty()) << "no bulletin after " << turns << " turn(s)";
  EXPECT_NE(bulletin.find("JOHN SMITH"), std::string::npos);
  EXPECT_NE(bulletin.find(total), std::string::npos);
  ExpectFarewellScreen();
}

INSTANTIATE_TEST_SUITE_P(TurnsPerDay, LastTurnTest, ::testing::Values(1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Turns"; });

// A call that records no hand leaves the bulletin alone, however it ends: the caller is
// out of turns from an earlier call and leaves at the make-up question.
class NoHandCallTest : public CallTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoHandCallTest, OnlyTheSysopOrAHangUpWritesTheBulletinWithoutAHand) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Type("Q");  // the only turn of the day
  Type("N");  // no make-up day
  Type("k");  // the scoreboard
  ASSERT_EQ(RunCall("1"), 0);
  ASSERT_EQ(DaySlot(10), "1 225");
  ASSERT_TRUE(dir.Exists("TAVI-ON.ANS"));
  std::filesystem::remove(dir.Path() / "TAVI-ON.ANS");

  auto fresh = std::make_unique<door::testing::FakeLink>();
  link = fresh.get();
  ctx.SetLink(std::move(fresh));
  script.SetLink(link);
  Type("x");  // the title of the second call
  const std::string way = GetParam();
  if (way == "N") {
    Type("N");
    Type("k");  // the scoreboard
  } else if (way == "F1") {
    Sysop(door::kKeyF1, 2000);  // after the fanfare: at the make-up question
    Type("k");                  // the scoreboard
  } else {
    HangUp(2000);
  }
  EXPECT_EQ(RunCall("1"), 0);
  EXPECT_TRUE(script.Done());
  if (way == "N") {
    EXPECT_NE(link->Sent().find("S C O R E B O A R D"), std::string::npos);
  }
  // Declining writes none; the sysop's F1 and a hang-up leave under "Q", which does.
  EXPECT_EQ(dir.Exists("TAVI-ON.ANS"), way != "N");
  EXPECT_EQ(DaySlot(10), "1 225");
  ExpectFarewellScreen();
}

INSTANTIATE_TEST_SUITE_P(WaysOut, NoHandCallTest, ::testing::Values("N", "F1", "hang-up"),
                         [](const auto& info) {
                           return info.param == "N"    ? std::string("DeclinesTheMakeUpDay")
                                  : info.param == "F1" ? std::string("SysopF1")
                                                       : std::string("HangUp");
                         });

TEST_F(CallTest, SysopF1InTheMiddleOfAHandRecordsItAndEnds) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Sysop(door::kKeyF1);
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));  // through the scoreboard
  EXPECT_NE(link->Sent().find(std::string(kFarewellTuneRemote)), std::string::npos);
  EXPECT_EQ(link->Sent().find(" ANOTHER HAND?"), std::string::npos);
  ExpectFarewellScreen();
}

// F1 while the caller is on the line: the return-to-BBS action waits as any screen does.
// The final score stays up for the end-of-hand pause, the scoreboard waits a minute for a
// key, and the farewell follows that key. A hang-up (or SIGHUP) instead of the key, or one
// during the final score, makes every wait after it return at once: no wait at all follows.
struct SentBackCase {
  const char* name;
  ScriptedWaiter::Target leaving;  // what ends the scoreboard's wait, or the call
  int64_t afterMs;                 // after the first wait that sees it
  bool atTheScoreboard;            // false: it comes during the final score
};

class SentBackTest : public CallTest, public ::testing::WithParamInterface<SentBackCase> {};

TEST_P(SentBackTest, TheActionWaitsForACallerOnTheLineAndNeverForOneWhoIsGone) {
  const SentBackCase& c = GetParam();
  using Target = ScriptedWaiter::Target;
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  const int f1 = Sysop(door::kKeyF1);
  script.Add(
      {c.leaving, c.leaving == Target::Caller || c.leaving == Target::Sysop ? "k" : "", c.afterMs});
  const int leaving = steps++;
  // When each step came, and how much virtual time passed in Pause waits that showed the
  // final score; the waits made after the last step.
  std::vector<int64_t> stepAt;
  int64_t finalScoreMs = 0;
  int64_t waitBegan = clock.MonotonicMs();
  int waitsAfterTheLastStep = 0;
  waiter.afterEachWait = [&](door::WaitKind kind) {
    if (stepAt.size() > static_cast<size_t>(leaving)) ++waitsAfterTheLastStep;
    while (waiter.Shots().size() > stepAt.size()) stepAt.push_back(clock.MonotonicMs());
    if (kind == door::WaitKind::Pause && Text(13, 4, 17) == "     FINAL SCORE!") {
      finalScoreMs += clock.MonotonicMs() - waitBegan;
    }
    waitBegan = clock.MonotonicMs();
  };
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(stepAt.size(), static_cast<size_t>(leaving) + 1);

  EXPECT_TRUE(Sent(13, 4, "     FINAL SCORE!........   ", 14, 0));
  EXPECT_EQ(DaySlot(10), "1 225");  // recorded once
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
  EXPECT_EQ(Text(12, 22, 36), std::string(kFarewellLine));
  EXPECT_FALSE(link->IsOpen());
  if (c.atTheScoreboard) {
    // The final score's pause ran its course (a 2-second pause lasts 1 to 2 s).
    EXPECT_GE(finalScoreMs, 1000);
    EXPECT_LE(finalScoreMs, 2000);
    // The scoreboard came within those seconds, was on the caller's screen and waited for
    // its key (or the hang-up) for the rest of the minute.
    EXPECT_GE(stepAt[leaving] - stepAt[f1], c.afterMs);
    EXPECT_NE(Row(Screen(leaving), 23).find("PRESS <X>"), std::string::npos);
    EXPECT_NE(link->Sent().find("S C O R E B O A R D"), std::string::npos);
  } else {
    EXPECT_LT(finalScoreMs, 1000);
    EXPECT_EQ(link->Sent().find("S C O R E B O A R D"), std::string::npos)
        << "nothing more is sent to a caller who is gone";
  }
  const bool gone = c.leaving == Target::Hangup || c.leaving == Target::Signal;
  if (gone) {
    EXPECT_EQ(waitsAfterTheLastStep, 0) << "the door waited for a caller who is gone";
  } else {
    EXPECT_GT(waitsAfterTheLastStep, 0) << "the farewell's light show waits";
    EXPECT_NE(link->Sent().find(std::string(kFarewellTuneRemote)), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SentBackTest,
    ::testing::Values(
        SentBackCase{"CallerKeyAtTheScoreboard", ScriptedWaiter::Target::Caller, 60'000, true},
        SentBackCase{"ConsoleKeyAtTheScoreboard", ScriptedWaiter::Target::Sysop, 60'000, true},
        SentBackCase{"HangUpAtTheScoreboard", ScriptedWaiter::Target::Hangup, 60'000, true},
        SentBackCase{"SignalAtTheScoreboard", ScriptedWaiter::Target::Signal, 60'000, true},
        SentBackCase{"HangUpDuringTheFinalScore", ScriptedWaiter::Target::Hangup, 500, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The call's opt-in limits, in virtual time: a caller who presses nothing for the idle
// limit is warned on row 24 a minute before, then sent back as the sysop's F1 sends a
// caller back (the hand recorded, the scoreboard, the farewell), with no key wait on the
// way; a key starts the idle time again and takes the warning away. The time limit warns
// at one minute left and ends the call at 0.
class CallLimitsTest : public CallTest {
 protected:
  // When the screen first showed `text` at (row, col) after a wait, from the last key
  // (-1: never); the key waits made once the final score was up.
  struct Seen {
    int64_t lastKeyMs = -1;
    std::map<std::string, int64_t> first;  // text -> monotonic time
    int keyWaitsAfterTheEnd = 0;
  };
  void Watch(Seen& seen, const std::vector<std::string>& texts) {
    waiter.afterEachWait = [this, &seen, texts](door::WaitKind kind) {
      if (waiter.Shots().size() == static_cast<size_t>(steps) && seen.lastKeyMs < 0) {
        seen.lastKeyMs = clock.MonotonicMs();
      }
      for (const std::string& text : texts) {
        const bool shown = Text(24, 29, 36).find(text) != std::string::npos ||
                           Text(13, 4, 17).find(text) != std::string::npos;
        if (shown && !seen.first.count(text)) seen.first[text] = clock.MonotonicMs();
      }
      if (seen.first.count("FINAL SCORE!") && kind == door::WaitKind::Key) {
        ++seen.keyWaitsAfterTheEnd;
      }
    };
  }
  int64_t After(const Seen& seen, const std::string& text) const {
    const auto found = seen.first.find(text);
    return found == seen.first.end() ? -1 : found->second - seen.lastKeyMs;
  }
  void ExpectSentBackWithTheHandRecorded(const Seen& seen) {
    EXPECT_EQ(DaySlot(10), "1 225");  // the hand in progress, recorded
    EXPECT_NE(link->Sent().find("S C O R E B O A R D"), std::string::npos);
    EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
    EXPECT_NE(link->Sent().find(std::string(kFarewellTuneRemote)), std::string::npos);
    EXPECT_EQ(seen.keyWaitsAfterTheEnd, 0) << "a key wait waited for a caller who presses nothing";
    ExpectFarewellScreen();
  }
};

TEST_F(CallLimitsTest, AnIdleCallerIsWarnedAMinuteBeforeAndSentBackAtTheLimit) {
  limits.idleMinutes = 5;
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");  // a set of three: a hand to record
  Seen seen;
  Watch(seen, {door::kIdleWarning, "FINAL SCORE!"});
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  // The waits have the limit's times as deadlines: the warning is drawn at 4 minutes
  // (and seen after the next wait, a status tick at most later), the end at 5.
  EXPECT_GE(After(seen, door::kIdleWarning), 4 * 60'000);
  EXPECT_LE(After(seen, door::kIdleWarning), 4 * 60'000 + 3'000);
  EXPECT_TRUE(Sent(24, 29, std::string(door::kIdleWarning) + " ", 14, 1));
  EXPECT_GE(After(seen, "FINAL SCORE!"), 5 * 60'000);
  EXPECT_LT(After(seen, "FINAL SCORE!"), 5 * 60'000 + 1'000);
  ExpectSentBackWithTheHandRecorded(seen);
  EXPECT_EQ(Text(24, 29, 36), std::string(36, ' ')) << "the warning stayed";
}

TEST_F(CallLimitsTest, AKeyStartsTheIdleTimeAgainAndTakesTheWarningAway) {
  limits.idleMinutes = 2;
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  // 90 s after the last key, past the warning: a key that means nothing at the prompt.
  script.Add({ScriptedWaiter::Target::Caller, "z", 90'000});
  ++steps;
  Seen seen;
  Watch(seen, {door::kIdleWarning, "FINAL SCORE!"});
  EXPECT_EQ(RunCall(), 0);
  // The warning came once before the key and once after it; between them it was blanked.
  const std::string warning =
      door::AnsiCursor(24, 29) + door::AnsiColour(14, 1) + door::kIdleWarning;
  const size_t first = link->Sent().find(warning);
  ASSERT_NE(first, std::string::npos);
  const size_t blanked = link->Sent().find(
      door::AnsiCursor(24, 29) + door::AnsiColour(14, 1) + std::string(36, ' '), first);
  ASSERT_NE(blanked, std::string::npos) << "the key did not take the warning away";
  EXPECT_NE(link->Sent().find(warning, blanked), std::string::npos);
  // Two minutes from the key, not from the keys before it.
  EXPECT_GE(After(seen, "FINAL SCORE!"), 2 * 60'000);
  EXPECT_LT(After(seen, "FINAL SCORE!"), 2 * 60'000 + 1'000);
  ExpectSentBackWithTheHandRecorded(seen);
}

TEST_F(CallLimitsTest, TheTimeLimitWarnsAtOneMinuteLeftAndEndsTheCallAtZero) {
  limits.timeLimit = true;
  timeLeft = 2;
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Seen seen;
  Watch(seen, {door::kTimeWarning, "FINAL SCORE!"});
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  // The status tick counts a minute every 60 s of waiting for a key (the count began
  // before the last key, at the start of the call; a tick later the screen shows it).
  EXPECT_GE(After(seen, door::kTimeWarning), 57'000);
  EXPECT_LE(After(seen, door::kTimeWarning), 63'000);
  EXPECT_GE(After(seen, "FINAL SCORE!"), 117'000);
  EXPECT_LE(After(seen, "FINAL SCORE!"), 121'000);
  EXPECT_TRUE(Sent(24, 29, door::kTimeWarning, 14, 1));
  ExpectSentBackWithTheHandRecorded(seen);
}

// The title and the instructions rest the status rows, but with /TIMELIMIT the minutes
// count there too: a caller who never leaves the title is sent back at 0.
TEST_F(CallLimitsTest, TheTimeLimitEndsACallThatNeverLeavesTheTitle) {
  limits.timeLimit = true;
  timeLeft = 2;
  Seen seen;
  Watch(seen, {door::kTimeWarning});
  EXPECT_EQ(RunCall(), 0) << "the title waited for a key after the time ran out";
  EXPECT_NE(link->Sent().find("PRESS ANY KEY"), std::string::npos);
  EXPECT_EQ(link->Sent().find("S C O R E B O A R D"), std::string::npos) << "no hand played";
  ASSERT_TRUE(seen.first.count(door::kTimeWarning)) << "never warned";
  EXPECT_GE(clock.MonotonicMs() - seen.first.at(door::kTimeWarning), 57'000);
  EXPECT_EQ(ctx.TimeLeft, 0);
  ExpectFarewellScreen();
}

// Sent back by the sysop while the caller is away: the scoreboard waits for a key only
// until the idle limit runs out, not for ever.
TEST_F(CallLimitsTest, TheIdleLimitEndsTheScoreboardWaitAfterTheSysopsF1) {
  limits.idleMinutes = 3;
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Sysop(door::kKeyF1, 1000);
  Seen seen;
  Watch(seen, {"FINAL SCORE!"});
  EXPECT_EQ(RunCall(), 0);  // without the limit the script's waiter would call it hung
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");
  EXPECT_NE(Row(ctx.screen, 12).find(std::string(kFarewellLine)), std::string::npos);
  // The sysop's key counts as a key: three minutes from it.
  EXPECT_GE(clock.MonotonicMs() - seen.lastKeyMs, 3 * 60'000);
}

// The caller is playing on another node (a hold on the same name from another lock
// description): the call says so and leaves through the farewell before the title, and
// no data file is created or read; a hang-up during the message changes nothing of it.
class TurnedAwayTest : public CallTest {
 protected:
  void ExpectTurnedAway(bool hangsUp) {
    standings::CallerNode elsewhere;
    ASSERT_TRUE(elsewhere.Take(ctx));
    if (hangsUp) HangUp(1000);
    const int64_t started = clock.MonotonicMs();
    EXPECT_EQ(RunCall(), 0);
    EXPECT_TRUE(Sent(11, 21, "You are already playing on another node.", 10, 0));
    if (!hangsUp) {
      EXPECT_GT(clock.MonotonicMs() - started, 2000) << "shown for three seconds";
    }
    EXPECT_EQ(link->Sent().find("PRESS ANY KEY"), std::string::npos);
    ExpectFarewellScreen();
    for (const char* file : {"TAVIPLAY.DAT", "TAVIPLAY.LCK", "TAVI-ON.ANS", "ERROR.LOG"}) {
      EXPECT_FALSE(dir.Exists(file)) << file;
    }
  }
};

TEST_F(TurnedAwayTest, ACallerPlayingOnAnotherNodeLeavesWithTheFilesUntouched) {
  ExpectTurnedAway(/*hangsUp=*/false);
}

TEST_F(TurnedAwayTest, AHangUpDuringTheMessageStillTouchesNoFile) {
  ExpectTurnedAway(/*hangsUp=*/true);
}

// The sysop presses F1 the instant the end-of-hand pause has run its course, so it is
// taken while the hand is being recorded (the new day total being shown); a hang-up in a
// lock retry of the player file comes at the same point. The hand counts once.
TEST_F(CallTest, SysopF1WhileTheHandIsRecordedCountsItOnce) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Type("F");
  const auto roundedSeconds = [this] {
    return (door::MillisecondsSinceMidnight(clock.Now()) + 500) / 1000;
  };
  int64_t lastWaitEnded = roundedSeconds();
  int64_t pauseStarted = -1;
  bool pressed = false;
  waiter.afterEachWait = [&](door::WaitKind kind) {
    const bool finalScoreShown = Text(13, 4, 17) == "     FINAL SCORE!";
    if (pauseStarted < 0 && kind == door::WaitKind::Pause && finalScoreShown) {
      pauseStarted = lastWaitEnded;  // the clock stood still since the last wait
    }
    lastWaitEnded = roundedSeconds();
    if (!pressed && pauseStarted >= 0 && lastWaitEnded == pauseStarted + 2) {
      console.Press(door::kKeyF1);  // the two seconds are up: the pause ends now
      pressed = true;
    }
  };
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");
  EXPECT_EQ(link->Sent().find(" ANOTHER HAND?"), std::string::npos);
  ExpectFarewellScreen();
}

// On the day's last turn the hand ends with " NO MORE TURNS TODAY!  ", but a caller sent
// back by the sysop still leaves through the scoreboard (which writes the bulletin).
TEST_F(CallTest, SysopF1OnTheLastTurnStillEndsThroughTheScoreboard) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Sysop(door::kKeyF1);
  Type("k");  // the scoreboard
  EXPECT_EQ(RunCall("1"), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
  ExpectFarewellScreen();
}

TEST_F(CallTest, CarrierLossAtTheCommandPromptRecordsAndEndsAtOnce) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  HangUp();
  const int64_t start = clock.MonotonicMs();
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
  EXPECT_EQ(Text(12, 22, 36), std::string(kFarewellLine));
  EXPECT_FALSE(link->IsOpen());
  // No wait ran its course after the hang-up: the start-up tune and title took well
  // under a second, the pauses of the end of the hand would have taken two.
  EXPECT_LT(clock.MonotonicMs() - start, 1500);
}

TEST_F(CallTest, SysopF1AfterTheHandWasRecordedWritesNothingMore) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Type("F");
  Sysop(door::kKeyF1, 5000);  // comes at "ANOTHER HAND?"
  Type("k");                  // the scoreboard
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(DaySlot(10), "1 225");  // one hand, recorded once
  EXPECT_TRUE(Sent(13, 6, " ANOTHER HAND?         ", 14, 0));
  EXPECT_TRUE(dir.Exists("TAVI-ON.ANS"));
  ExpectFarewellScreen();
}

// F1 during the light show of a caller who left: the farewell is cut short, not played
// again; the caller hears the closing tune once and the line ends in plain colour.
TEST_F(CallTest, SysopF1DuringTheFarewellEndsItWithoutPlayingItAgain) {
  Type("x");
  Type("Q");
  Type("k");                                        // the scoreboard
  Sysop(door::kKeyF1, 500 + 5 * kLightShowStepMs);  // after the silent pause
  EXPECT_EQ(RunCall(), 0);
  EXPECT_TRUE(script.Done());
  const std::string& sent = link->Sent();
  const std::string tune(kFarewellTuneRemote);
  const size_t first = sent.find(tune);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find(tune, first + 1), std::string::npos) << "the closing tune came twice";
  EXPECT_EQ(sent.find("\x1b[2J", first), std::string::npos)
      << "the farewell screen was cleared again";
  // Character 2 of the line lights up at the first step and again at the last: the show
  // had begun and was stopped before its end.
  const std::string firstCharacterLit = door::AnsiCursor(12, 23) + door::AnsiColour(15, 0) + "P";
  const size_t lit = sent.find(firstCharacterLit, first);
  EXPECT_NE(lit, std::string::npos);
  EXPECT_EQ(sent.find(firstCharacterLit, lit + 1), std::string::npos);
  for (int col = 22; col < 58; ++col) EXPECT_EQ(ctx.screen.At(12, col).fg, 9) << col;
  ExpectFarewellScreen();
}

TEST_F(CallTest, SysopF1AtTheTitleWritesNoPlayerFile) {
  Sysop(door::kKeyF1);
  EXPECT_EQ(RunCall(), 0);
  EXPECT_FALSE(dir.Exists("TAVIPLAY.DAT"));
  EXPECT_FALSE(dir.Exists("TAVI-ON.ANS"));
  ExpectFarewellScreen();
}

// A caller out of turns from an earlier call meets the make-up question before any hand
// is dealt: carrier loss there writes nothing (recording a 0-point hand with an empty day
// total would wipe the day's score).
TEST_F(CallTest, CarrierLossAtTheMakeUpQuestionLeavesTheRecordAlone) {
  decks.push_back(SetDeck());
  Type("x");
  Type("\rA\rB\rC");
  Type("Q");  // the only turn of the day
  Type("N");  // no make-up day
  Type("k");  // the scoreboard
  ASSERT_EQ(RunCall("1"), 0);
  const std::string before = dir.Read("TAVIPLAY.DAT");
  ASSERT_EQ(DaySlot(10), "1 225");

  auto fresh = std::make_unique<door::testing::FakeLink>();
  link = fresh.get();
  ctx.SetLink(std::move(fresh));
  script.SetLink(link);
  Type("x");     // the title of the second call
  HangUp(2000);  // after the fanfare: at "Would you like to see if you have any make-up days"
  EXPECT_EQ(RunCall("1"), 0);
  EXPECT_TRUE(script.Done());
  EXPECT_NE(Row(Screen(steps - 1), 11).find("You are out of turns"), std::string::npos);
  EXPECT_EQ(dir.Read("TAVIPLAY.DAT"), before);
  ExpectFarewellScreen();
}

}  // namespace
}  // namespace game
