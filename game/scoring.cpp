#include "game/scoring.h"

#include <utility>

#include "door/core/colours.h"
#include "door/core/text_block.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "game/cards.h"
#include "game/leaving.h"
#include "standings/standings.h"

namespace game {
namespace {

constexpr int kPairPoints = 20;
constexpr int kSetPoints = 100;
constexpr int kPerfectPoints = 100;
constexpr int kPileCreditPerCard = 5;
using door::kBlack;
constexpr int kPromptFg = door::kYellow;
constexpr int kSetMessageFg = door::kLightGreen;

// Indexed by the number of sets (0..4). Four sets (nine or ten consecutive cards) have a
// message of their own within the same twelve columns as the three-set one.
const SetMessage kSetMessages[] = {
    {"", 18}, {"YES!", 18}, {"YES! YES!", 18}, {"-*- WOW! -*-", 17}, {"*** WOW! ***", 17},
};

// The hand score's cell and the set message's first four columns blanked (the blanks
// clear only the first four columns of an earlier message).
const door::TextBlock& ScoreBlankedBlock() {
  static const door::TextBlock block(
      {{15, 23, "    ", kPromptFg, kBlack}, {14, 18, "    ", kPromptFg, kBlack}});
  return block;
}

}  // namespace

RackScore ScoreRackValues(const std::array<int, kRackCards>& values, int deckPos) {
  RackScore score;
  int steps = 0;
  for (int k = 0; k + 1 < kRackCards; ++k) {
    const bool rising = values[k] < values[k + 1];
    const bool consecutive = values[k] + 1 == values[k + 1];
    if (rising) {
      score.points += kPairPoints;
      ++score.ascending;
    }
    if (consecutive) {
      ++steps;
    } else {
      steps = 0;
    }
    if (steps == 2) {
      score.points += kSetPoints;
      ++score.sets;
      steps = 0;
    }
  }
  // All nine pairs rising give 180, so more than 279 means at least one set as well.
  if (score.points > 279 && score.ascending == kRackCards - 1) {
    score.points += kPerfectPoints;
    score.perfect = true;
  }
  score.points += kPileCreditPerCard * (kLastDrawPos + 1 - deckPos);
  return score;
}

const SetMessage& SetMessageFor(int sets) {
  if (sets < 0) sets = 0;
  if (sets > 4) sets = 4;
  return kSetMessages[sets];
}

namespace {

// A rack card's number as its two cells show it (" 7", "42"), as TextNumber reads it.
int ShownCardNumber(const door::ScreenImage& screen, CellPosition cell) {
  const std::string_view text = screen.Chars(cell.row, cell.col, 2);  // the cells lie on it
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 2 && digit(text[1]) && (text[0] == ' ' || digit(text[0]))) {
    return (text[0] == ' ' ? 0 : (text[0] - '0') * 10) + (text[1] - '0');  // every card shown
  }
  return door::TextNumber(text);
}

}  // namespace

void ScoreRack(door::DoorContext& ctx, CallState& call, door::PrintStep& step) {
  door::PlacedTexts<3> shown;
  if (call.DeckPos == kRackCards) {
    call.HandScore = "   0";
  } else {
    // The old score and the first columns of an earlier set message blanked.
    shown.Add(door::BlockInPlace(ScoreBlankedBlock()));
    std::array<int, kRackCards> values{};
    for (int card = 1; card <= kRackCards; ++card) {
      values[card - 1] = ShownCardNumber(ctx.screen, CardCell(card));
    }
    const RackScore score = ScoreRackValues(values, call.DeckPos);
    if (score.sets > 0) {
      const SetMessage& message = SetMessageFor(score.sets);  // kept in the table
      shown.Add({message.text, kSetMessageFg, kBlack, 14, message.col});
      call.SetFlag(kFlagSetMade, 'Y');
    }
    if (score.perfect) call.SetHandState('P');
    call.HandScore = door::NumberText(score.points);
  }
  shown.Add({call.HandScore, kPromptFg, kBlack, 15, 23});
  step.Print(shown.View());
}

void EndHand(door::DoorContext& ctx, CallState& call) {
  door::PrintAt(ctx, "     FINAL SCORE!........   ", kPromptFg, kBlack, 13, 4);
  if (call.HandState() == 'P') door::PrintAt(ctx, "   PERFECT HAND!", kPromptFg, kBlack, 13, 6);
  door::PrintAt(ctx, call.HandScore, kPromptFg, kBlack, 15, 23);
  door::Pause(ctx, 2);

  // The record is made on copies and taken over only once it is written: the sysop's F1
  // (or a hang-up in a lock retry) may come in the middle of it, and the return-to-BBS
  // action then records this hand again from the values as they stood before.
  std::string statusFlags = call.StatusFlags;
  std::string dayTotal = call.DayTotal;
  std::string handScore = call.HandScore;
  std::string playerLine = call.PlayerLine;
  standings::RecordHand(ctx, statusFlags, call.TurnsPerDay, dayTotal, handScore, playerLine);
  call.StatusFlags = std::move(statusFlags);
  call.DayTotal = std::move(dayTotal);
  call.HandScore = std::move(handScore);
  call.PlayerLine = std::move(playerLine);
  call.handInProgress = false;
  call.handRecorded = true;

  // Sent back by the sysop or gone: the call always ends through the scoreboard and the
  // farewell, also when this hand used the last turn.
  const bool returningToBbs = door::ReturningToBbs(ctx);
  bool leave = false;
  if (call.Flag(kFlagTurnsLeft) == '0') {
    door::PrintAt(ctx, " NO MORE TURNS TODAY!  ", kPromptFg, kBlack, 13, 6);
    door::Pause(ctx, 3);
    if (!returningToBbs) return;
    leave = true;
  } else if (call.HandState() == 'Q') {
    leave = true;
  }

  if (!leave) {
    door::PrintAt(ctx, "    ", kPromptFg, kBlack, 15, 23);
    door::PrintAt(ctx, std::string(28, ' '), kPromptFg, kBlack, 13, 4);
    door::PrintAt(ctx, " WHAT NEXT?            ", kPromptFg, kBlack, 13, 6);
    door::PrintAt(ctx, " ANOTHER HAND?         ", kPromptFg, kBlack, 13, 6);
    ctx.ValidKeys = "yYnN";
    const std::string key = door::UpperAscii(door::GetKey(ctx));
    ctx.ValidKeys = door::DefaultValidKeys();
    if (key != "N") return;
  }

  LeaveGame(ctx, call);
}

}  // namespace game
