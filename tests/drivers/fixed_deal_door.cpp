// fixed_deal_door: the door program tavi-on with one change for end-to-end tests: every
// deal is the same deck, so that a scripted caller can reach the bonus round. The rack
// is 1 to 9 and 50 (A to J) and the draw pile 10 to 24: the first draw, discarded,
// makes the rack perfect with 755 points. Everything else is the real program.
//
//   fixed_deal_door CONFIGURATION-FILE [switches]     runs the door like tavi-on
//   fixed_deal_door --append-question FILE LINE1 LINE2 LINE3 LINE4 ANSWER SECONDS
//                                                     appends one question to FILE with
//                                                     the real question-file code
#include <memory>
#include <string>
#include <vector>

#include "door/core/util.h"
#include "door/platform/links.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/speaker.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/null_backends.h"
#include "door/runtime/program.h"
#include "door/runtime/startup.h"
#include "game/game.h"
#include "questions/question_file.h"

namespace {

game::DeckCards FixedDeck(door::Random&) {
  game::DeckCards deck{};
  for (int i = 0; i < 9; ++i) deck[i] = i + 1;  // cards A to I: 1 to 9
  deck[9] = 50;                                 // card J
  for (int i = 10; i < 50; ++i) deck[i] = i;    // the draw pile: 10, 11, ...
  return deck;
}

int AppendQuestion(const std::vector<std::string>& args) {
  if (args.size() != 8) return 2;
  bonus::BonusQuestion question;
  for (size_t i = 0; i < question.lines.size(); ++i) question.lines[i] = args[i + 2];
  bonus::AppendQuestion(args[1], question);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--append-question") return AppendQuestion(args);

  door::SystemClock clock;
  door::PollWaiter waiter(clock);
  std::unique_ptr<door::LocalConsole> console = door::MakeHeadlessConsole();
  door::DoorContext ctx(clock, *console, waiter);
  ctx.SetSpeaker(door::MakeSilentSpeaker());
  ctx.linkOpeners = door::SystemLinkOpeners();
  std::string joined;
  for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  ctx.CommandLine = door::UpperAscii(joined);
  game::GameHooks hooks;
  hooks.deckMaker = FixedDeck;
  return door::RunDoorProgram(ctx,
                              [&] { game::RunGame(ctx, door::ParseCommandLine(args), hooks); });
}
