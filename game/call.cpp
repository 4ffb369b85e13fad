// The call from start to end: the start-up sequence, the endless loop of hands, one hand
// through its requests, and the return-to-BBS action (F1, carrier loss).
#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "door/platform/system_clock.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/data_access.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/status.h"
#include "door/runtime/sysop_notice.h"
#include "game/cards.h"
#include "game/game.h"
#include "game/leaving.h"
#include "game/play_screen.h"
#include "game/scoring.h"
#include "game/tunes.h"
#include "questions/question_file.h"
#include "screens/screens.h"
#include "standings/bulletin.h"
#include "standings/caller_node.h"
#include "standings/player_file.h"
#include "standings/standings.h"

namespace game {
namespace {

constexpr int kTurnsLine = 8;

standings::Farewell LeaveThroughFarewell(door::DoorContext& ctx, CallState& call) {
  return [&ctx, &call] {
    call.leaving = true;
    Farewell(ctx, call);
  };
}

standings::Leave LeaveThroughScoreboard(door::DoorContext& ctx, CallState& call) {
  return [&ctx, &call] { LeaveGame(ctx, call); };
}

// Forgets the return-to-BBS action when the call state it refers to goes away.
struct ReturnToBbsRegistration {
  door::DoorContext& ctx;
  ~ReturnToBbsRegistration() { door::ForgetReturnToBbs(ctx); }
};

// What a call does in the data directory: rewrites the player file, the bulletin and its
// web pages by rename, locks their lock files and the caller's node, reads the player
// file and the question file.
door::DataDirectoryUse CallDataDirectoryUse() {
  door::DataDirectoryUse use;
  use.replacedFile = standings::kPlayerFileName;
  use.lockFiles = {door::LockPathFor(standings::kPlayerFileName),
                   door::LockPathFor(standings::kBulletinFileName), standings::kCallerLockFileName};
  use.readFiles = {standings::kPlayerFileName, bonus::kQuestionFileName};
  return use;
}

}  // namespace

std::string TurnsPerDayFromConfig(door::DoorContext& ctx, const door::DoorConfig& config) {
  if (config.lines.size() < static_cast<size_t>(kTurnsLine)) {
    door::RaiseError(door::kInputPastEnd, "configuration line 8 (turns per day) is missing");
  }
  return door::NumberText(standings::TurnsPerDayValue(ctx, config.lines[kTurnsLine - 1]));
}

void StartUp(door::DoorContext& ctx, CallState& call, const door::CommandLine& commandLine,
             const GameHooks& hooks) {
  ctx.ValidKeys = door::DefaultValidKeys();
  // Under /STDIO the caller is on standard input/output before anything can fail.
  if (commandLine.stdioLink) door::NoteStandardIoCaller(ctx);
  // The tick period is fixed at three seconds (door::StatusState::kTickPeriod), and the
  // error handler is door::RunDoorProgram around the whole call.
  call.random.emplace(hooks.seed
                          ? *hooks.seed
                          : door::SeedFromTimeOfDay(door::SecondsSinceMidnight(ctx.clock.Now())));
  door::StartStatusRows(ctx, call.Random());
  door::RegisterReturnToBbs(ctx, [&ctx, &call] { ReturnToBbs(ctx, call); });
  door::InstallEventTraps(ctx);
  const door::DoorConfig config =
      hooks.doorStartup ? hooks.doorStartup(ctx) : door::DoorStartup(ctx, commandLine);
  ctx.Link().ComSetCarrierMode(1);
  ctx.EditText = commandLine.configPath;
  call.TurnsPerDay = TurnsPerDayFromConfig(ctx, config);
  // A directory or a lock file this node's user may not write ends the call here, before
  // the title, and is never taken for another node's lock.
  door::CheckDataDirectoryAccess(CallDataDirectoryUse());
  // The caller's name is known and no data file has been read: a caller already playing
  // on another node leaves here, through the farewell, with the files untouched.
  if (!call.callerNode.Take(ctx)) {
    call.leaving = true;  // a hang-up meanwhile goes straight to the farewell
    standings::ShowAlreadyPlaying(ctx);
    Farewell(ctx, call);
  }
  call.DeckPos = 0;
  call.StatusFlags = "0000N000NN";
  call.StatusFlags.replace(kFlagDay - 1, 2, door::DateText(ctx.clock.Now()).substr(3, 2));
  screens::TitleScreen(ctx);
  PlayStartTune(ctx);
  standings::FindPlayer(ctx, call.StatusFlags, call.PlayerLine, call.MonthTop,
                        LeaveThroughFarewell(ctx, call));
}

void ResetFlagsAfterHand(CallState& call) {
  call.StatusFlags = "0000" + call.StatusFlags.substr(4, 4) + "NN";
}

void PlayHand(door::DoorContext& ctx, CallState& call) {
  for (;;) {
    ReadCommand(ctx, call);
    switch (call.HandState()) {
      case 'S':
        standings::ShowScoreboard(ctx, call.StatusFlags, call.MonthTop);
        break;
      case 'I':
        ctx.ValidKeys = door::DefaultValidKeys();
        screens::ShowInstructions(ctx);
        break;
      case 'R':
        break;
      default:  // "F", "Q" or "P"
        EndHand(ctx, call);
        return;
    }
    // The hand goes on where it was: same cards, score and cards left.
    DrawPlayScreen(ctx);
    RestorePlayValues(ctx, call);
  }
}

void PlayHands(door::DoorContext& ctx, CallState& call) {
  for (;;) {
    call.HandScore = "   0";
    standings::ComputeTurnsLeft(call.TurnsPerDay, call.StatusFlags, call.PlayerLine);
    if (call.Flag(kFlagTurnsLeft) == '0') {
      standings::OfferMakeUpDays(ctx, call.StatusFlags, call.PlayerLine, call.TurnsPerDay,
                                 LeaveThroughScoreboard(ctx, call));
    }
    DrawPlayScreen(ctx);
    standings::FindTodaysHigh(ctx, call.TodaysHigh, call.TodaysHighName, call.StatusFlags);
    standings::ShowPlayerStatus(ctx, call.StatusFlags, call.TodaysHigh, call.TodaysHighName,
                                call.PlayerLine, call.TurnsPerDay, call.DayTotal);
    call.RackText = std::string(24, '0');
    DealHand(ctx, call);
    call.handInProgress = true;
    PlayHand(ctx, call);
    ResetFlagsAfterHand(call);
  }
}

void ReturnToBbs(door::DoorContext& ctx, CallState& call) {
  // In the farewell itself: it is cut short, not played (and sent) again.
  if (call.farewellBegun) FinishFarewell(ctx);
  // Already leaving (the scoreboard of a caller who left): only the farewell is left to
  // do, and its waits now return at once.
  if (call.leaving) Farewell(ctx, call);
  call.SetHandState('Q');
  if (call.handInProgress) {
    EndHand(ctx, call);  // under "Q" from here it always leaves the game
    Farewell(ctx, call);
  }
  // No hand to record: the player file is not touched.
  call.leaving = true;
  if (standings::PlayerFileExists()) LeaveGame(ctx, call);
  Farewell(ctx, call);
}

void RunGame(door::DoorContext& ctx, const door::CommandLine& commandLine, const GameHooks& hooks) {
  CallState call;
  if (hooks.deckMaker) call.deckMaker = hooks.deckMaker;
  ReturnToBbsRegistration registration{ctx};
  StartUp(ctx, call, commandLine, hooks);
  PlayHands(ctx, call);
}

}  // namespace game
