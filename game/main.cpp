// tavi-on: the door game. The first argument names the configuration file; further
// arguments are switches (see door/startup.h).
#include <memory>
#include <string>
#include <vector>

#include "door/clock.h"
#include "door/console.h"
#include "door/context.h"
#include "door/program.h"
#include "door/speaker.h"
#include "door/startup.h"
#include "door/util.h"
#include "door/waiter.h"
#include "game/game.h"

namespace {

// Whether the caller's link is standard input/output; then the door runs headless. A
// command line that does not parse here is parsed again, and reported, inside the run.
bool CallerOnStandardIo(const std::vector<std::string>& args) {
  try {
    return door::ParseCommandLine(args).stdioLink;
  } catch (...) {
    return false;
  }
}

std::string JoinedUpper(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) {
    if (!joined.empty()) joined += ' ';
    joined += arg;
  }
  return door::UpperAscii(joined);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);

  door::SystemClock clock;
  door::PollWaiter waiter(clock);
  std::unique_ptr<door::LocalConsole> console;
  if (!CallerOnStandardIo(args)) console = door::MakeTerminalConsole();
  if (!console) console = door::MakeHeadlessConsole();

  door::DoorContext ctx(clock, *console, waiter);
  ctx.SetSpeaker(door::MakeAlsaSpeaker());
  ctx.CommandLine = JoinedUpper(args);
  return door::RunDoorProgram(ctx, [&] {
    const door::CommandLine commandLine = door::ParseCommandLine(args);
    game::RunGame(ctx, commandLine);
  });
}
