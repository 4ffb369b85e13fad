// tavi-on: the door game. The first argument names the configuration file; further
// arguments are switches (see door/runtime/startup.h). A lone --help, -h, /? or --version is
// answered on standard output before anything else starts.
#include <memory>
#include <string>
#include <vector>

#include "about/about.h"
#include "door/core/util.h"
#include "door/platform/console_terminal.h"
#include "door/platform/links.h"
#include "door/platform/speaker_alsa.h"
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

namespace {

// Turns the process arguments into one run of the game. A help or version request ends the process
// first; otherwise the clock, waiter and console are built, the context is wired to them, and the
// game runs inside the door's program wrapper, whose result is the exit status. The arguments are
// parsed twice: once to choose the console, then again for the game itself.
constexpr char kUsage[] =
    "usage: tavi-on CONFIGURATION-FILE [SWITCHES]\n"
    "       tavi-on --help | -h | /?\n"
    "       tavi-on --version\n"
    "\n"
    "The door game for one caller, started by the BBS in the door's data directory.\n"
    "Switches (any case):\n"
    "  /STDIO          standard input/output are the caller's link\n"
    "  /COMn=DEVICE    the serial device of COM port n (1-4)\n"
    "  /DROP=PATH      the drop file, in place of configuration line 7 (%NAME% expanded)\n"
    "  /FD             accepted for old configurations; no effect\n"
    "  /CP437          the caller's terminal shows code page 437 (the default)\n"
    "  /UTF8           the caller's terminal is UTF-8 (implies /NOMUSIC unless /MUSIC)\n"
    "  /CHARSET=NAME   the caller's character set by name: CP437, IBM437, 437, ... or\n"
    "                  UTF-8, UTF8 (any other name is kept as an unknown switch)\n"
    "  /AUTO           ask the caller's terminal at start-up: its character set, its\n"
    "                  screen size, and whether it plays music (CTerm terminals only)\n"
    "  /NOMUSIC        no ANSI music to the caller; /MUSIC: music even in UTF-8 mode\n"
    "  /NOTELNET       no telnet option negotiation on a DOOR32.SYS telnet line\n"
    "  /COMPACT        fewer bytes for slow lines: only the cursor moves, colours and\n"
    "                  text that change something (the same screen)\n"
    "  /IDLE=MINUTES   send a caller who presses nothing for that long back to the\n"
    "                  BBS, as F1 does (warned a minute before); off by default\n"
    "  /TIMELIMIT      send the caller back to the BBS when the minutes left reach 0\n"
    "Drop files: DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, DOOR32.SYS, BBSDEV.DRP; a BBSDEV.DRP\n"
    "named by the environment variable BBSDEV_DRP comes before configuration line 7.\n"
    "See tavi-on(6).\n";

// Whether the caller's link is standard input/output; then the door runs headless. A
// command line that does not parse here is parsed again, and reported, inside the run.
bool CallerOnStandardIo(const std::vector<std::string>& args) {
  // Nothing exists yet that could report an error, so any exception counts as "not standard I/O"
  // and the second parse meets the same arguments.
  try {
    return door::ParseCommandLine(args).stdioLink;
  } catch (...) {
    return false;
  }
}

// Gives "DOOR.CFG /STDIO" for the arguments "door.cfg" and "/stdio", and an empty string for none.
// Only the context's text copy is upper-cased; parsing works on the untouched arguments, so the
// case of paths survives.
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
  // A value here is the finished exit status; an empty result means an ordinary run.
  if (const auto status = about::AnswerHelpOrVersion(args, "tavi-on", kUsage)) return *status;

  // Declared before the context, which is built on the clock, console and waiter, so that they are
  // destroyed after it.
  door::SystemClock clock;
  door::PollWaiter waiter(clock);
  std::unique_ptr<door::LocalConsole> console;
  if (!CallerOnStandardIo(args)) console = door::MakeTerminalConsole();
  // Covers both a caller on standard I/O and a terminal console that could not be had; the context
  // dereferences this pointer.
  if (!console) console = door::MakeHeadlessConsole();

  door::DoorContext ctx(clock, *console, waiter);
  ctx.SetSpeaker(door::MakeAlsaSpeaker());
  ctx.linkOpeners = door::SystemLinkOpeners();
  ctx.CommandLine = JoinedUpper(args);
  return door::RunDoorProgram(ctx, [&] {
    // Parsed inside the wrapper so that a bad command line is handled there instead of escaping
    // from main.
    const door::CommandLine commandLine = door::ParseCommandLine(args);
    // No hooks are passed, so the real start-up, shuffle and time-of-day seed apply. This call
    // never returns normally; a statement after it would not run.
    game::RunGame(ctx, commandLine);
  });
}
