// A small program for the key wait's system-call test (tests/door/key_calls_test.cpp):
// the door's real key wait over the inherited socket on descriptor 3, headless and without
// the status tick: "ready;", then one print for every key until it reads "q". The test
// runs it under strace.
#include <memory>
#include <string>

#include "door/core/error_numbers.h"
#include "door/platform/links.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/link.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/null_backends.h"
#include "door/runtime/output.h"

int main() {
  door::SystemClock clock;
  const std::unique_ptr<door::LocalConsole> console = door::MakeHeadlessConsole();
  door::PollWaiter waiter(clock);
  door::DoorContext ctx(clock, *console, waiter);
  ctx.SetLink(door::OpenInheritedLink(3, /*telnet=*/false));
  ctx.ComPort = 1;
  // Sent by the first key wait, after it has discarded any type-ahead.
  try {
    door::PrintAt(ctx, "ready;", 7, 0, 1, 1);
    for (;;) {
      const std::string key = door::GetKey(ctx);
      if (key == "q") break;
      door::PrintAt(ctx, "key " + key + ";", 7, 0, 1, 1);
    }
  } catch (const door::ProgramEnd&) {
    return 1;  // the test's end of the line went away before "q"
  }
  ctx.Link().ComClose();
  return 0;
}
