/*
 * Checks how ConsoleKeySource turns the keys queued on a fake console into the keys the editor
 * gets: an unknown escape sequence is swallowed whole, an Escape with nothing behind it is passed
 * on, and a console without a keyboard raises DoorError.
 */
#include "editor/key_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/runtime/errors.h"
#include "testing/harness.h"

namespace editor {
namespace {

using Keys = std::vector<door::LocalKey>;

TEST(ConsoleKeySource, OnlyALoneEscapeIsEscape) {
  struct Case {
    std::string what;
    Keys pressed;
    // What the first NextKey gives once an unknown sequence is dropped: for Ctrl+Right six keys
    // are eaten, Escape to "C", and "a" comes out.
    door::LocalKey first;
  };
  const Case cases[] = {
      {"a plain key", {"a"}, "a"},
      {"a lone Escape", {"\x1b"}, "\x1b"},
      {"a named cursor key", {{'\0', 'H'}, "a"}, {'\0', 'H'}},
      {"an unknown control sequence (Ctrl+Right)", {"\x1b", "[", "1", ";", "5", "C", "a"}, "a"},
      {"an application-mode key", {"\x1b", "O", "P", "b"}, "b"},
      {"Alt with a key", {"\x1b", "x", "c"}, "c"},
  };
  for (const Case& c : cases) {
    door::testing::FakeConsole console;
    for (const door::LocalKey& key : c.pressed) console.Press(key);
    int waits = 0;
    ConsoleKeySource source(console, [&] { ++waits; });
    EXPECT_EQ(source.NextKey(), c.first) << c.what;
    EXPECT_EQ(waits, 0) << c.what;  // nothing was waited for: the keys were there
  }
}

TEST(ConsoleKeySource, AConsoleWithoutKeyboardIsAnError) {
  door::testing::FakeConsole console;  // no descriptor to wait on
  ConsoleKeySource source(console);
  EXPECT_THROW(source.NextKey(), door::DoorError);
}

}  // namespace
}  // namespace editor
