// Names from outside (the drop file, the player file shared by all nodes) reach other
// callers on the play screen (today's high holder), the scoreboard and the bulletin.
// Whatever they carry (colour markers, escape sequences, control characters, CR LF),
// the other caller's screen must show them as text: what the caller's terminal renders
// equals what the door drew, no sequence but the door's own reaches it, and the call
// ends through the farewell rather than the fatal path (error 5 for a bad marker).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "caller_terminal.h"
#include "door/core/dropfile.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/startup.h"
#include "game/call_state.h"
#include "game/game.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "testing/harness.h"

namespace security {
namespace {

using door::testing::ScriptedWaiter;
using testing::ComparingWaiter;

constexpr int kToday = 10;  // the calls take place on 03-10-2026
const std::string kHeader = standings::DefaultHeader("0326");

// A rack that rises but for its last pair: every hand scores, none is perfect.
game::DeckCards RisingDeck() {
  game::DeckCards deck{};
  const int rack[] = {5, 10, 15, 20, 25, 30, 35, 40, 50, 45};
  std::copy(std::begin(rack), std::end(rack), deck.begin());
  int next = 10;
  for (int n = 1; n <= 50; ++n) {
    if (std::find(std::begin(rack), std::end(rack), n) == std::end(rack)) deck[next++] = n;
  }
  return deck;
}

// A record as another node's file could hold it: the name field exactly as given.
std::string RecordNamed(const std::string& rawName, int dayTotal) {
  std::string record = rawName.substr(0, 20);
  record.resize(20, ' ');
  record += std::string(255, '0');
  return standings::ReplaceDaySlot(record, kToday, "1",
                                   door::RightJustify(std::to_string(dayTotal), 4));
}

// What a caller's screen shows for a name printed as text: control characters as "?".
std::string AsShown(const std::string& rawName, size_t width) {
  std::string shown = rawName.substr(0, width);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  shown.resize(width, ' ');
  return shown;
}

// The bytes of the bulletin that a reader's terminal would act on, other than the
// bulletin's own clear, colour and line-end sequences; empty when there are none.
std::string ForeignInBulletin(const std::string& bulletin) {
  static const std::string kOwn[] = {"\x1b[2J",       "\x1b[1;35;44m", "\x1b[1;32;44m",
                                     "\x1b[0;30;42m", "\x1b[44m",      "\r\n"};
  std::string foreign;
  for (size_t i = 0; i < bulletin.size();) {
    const auto own = std::find_if(std::begin(kOwn), std::end(kOwn), [&](const std::string& s) {
      return bulletin.compare(i, s.size(), s) == 0;
    });
    if (own != std::end(kOwn)) {
      i += own->size();
      continue;
    }
    const auto code = static_cast<unsigned char>(bulletin[i]);
    if (code < 32 || code == 127)
      foreign += "byte " + std::to_string(code) + " at " + std::to_string(i) + "; ";
    ++i;
  }
  return foreign;
}

// One node of the board in the test's working directory: a whole call of the game, with
// the caller's terminal rendered and compared with the door's screen at every wait.
class Node {
 public:
  explicit Node(bool remote = true)
      : script_(clock_, console_), waiter_(script_), ctx_(clock_, console_, waiter_) {
    if (remote) {
      auto fake = std::make_unique<door::testing::FakeLink>();
      link_ = fake.get();
      ctx_.SetLink(std::move(fake));
      ctx_.ComPort = 1;
      script_.SetLink(link_);
      waiter_.Watch(link_, &ctx_.screen);
    }
  }

  void CallerTypes(std::string_view keys) {
    for (const char c : keys) script_.Add({ScriptedWaiter::Target::Caller, std::string(1, c), 0});
  }
  void SysopTypes(std::string_view keys) {
    for (const char c : keys) script_.Add({ScriptedWaiter::Target::Sysop, std::string(1, c), 0});
  }
  void SysopPressesF1After(int64_t ms) {
    script_.Add({ScriptedWaiter::Target::Sysop, door::kKeyF1, ms});
  }
  void CallerHangsUp() { script_.Add({ScriptedWaiter::Target::Hangup, {}, 0}); }

  // The whole call. With `startup` the drop file is taken as read; without it the real
  // start-up reads tavi.cfg and the drop file it names. Returns the end status.
  int Call(const std::function<door::DoorConfig(door::DoorContext&)>& startup) {
    game::GameHooks hooks;
    hooks.doorStartup = startup;
    hooks.deckMaker = [](door::Random&) { return RisingDeck(); };
    hooks.seed = 7;
    door::CommandLine commandLine = door::ParseCommandLine({"tavi.cfg"});
    try {
      return door::testing::RunUntilEnd([&] { game::RunGame(ctx_, commandLine, hooks); });
    } catch (const door::testing::DoorHung&) {
      ADD_FAILURE() << "the call waits for a key the script does not give";
    } catch (const door::DoorError& error) {
      ADD_FAILURE() << "the call took the fatal path with error " << error.Number() << " ("
                    << error.Detail() << ")";
    }
    return -2;
  }
  int CallAs(const std::string& dropFileName) {
    return Call([dropFileName](door::DoorContext& ctx) {
      ctx.UserName = door::CallerNameField(dropFileName);
      ctx.TimeLeft = 30;
      return door::DoorConfig{{"NO", "", "", "", "", "0", "DOOR.SYS", "3"}};
    });
  }

  const ComparingWaiter& Waiter() const { return waiter_; }
  const door::DoorContext& Context() const { return ctx_; }

 private:
  door::testing::VirtualClock clock_{door::WallTime{2026, 3, kToday, 20, 0, 0, 0}};
  door::testing::FakeConsole console_;
  ScriptedWaiter script_;
  ComparingWaiter waiter_;
  door::DoorContext ctx_;
  door::testing::FakeLink* link_ = nullptr;
};

// Checks what the caller of `node` saw: the door's own picture and nothing else.
void ExpectCallerSawOnlyTheDoorsPicture(const Node& node) {
  EXPECT_EQ(node.Waiter().FirstDifference(), "")
      << "the caller's terminal shows another screen than the door drew";
  EXPECT_EQ(node.Waiter().Terminal().Foreign(), "")
      << "sequences or control bytes the door does not send reached the caller";
}

struct HostileName {
  const char* what;
  std::string raw;  // the name field of a record in the shared player file
};

void PrintTo(const HostileName& name, std::ostream* out) {
  *out << name.what;
}

class HostileNames : public ::testing::TestWithParam<HostileName> {
 protected:
  door::testing::TempWorkDir dir;
};

// Another node's record carries the name; this caller sees it as today's high holder on
// the play screen and as rank 1 on the scoreboard, and leaves by hanging up, which
// records the hand and writes the bulletin.
TEST_P(HostileNames, ReachAnotherCallerAsText) {
  const std::string& raw = GetParam().raw;
  dir.Write(standings::kPlayerFileName,
            standings::FormatPlayerFile(
                {kHeader, {RecordNamed(raw, 900), RecordNamed("PLAIN PAT", 100)}}));

  Node node;
  node.CallerTypes(" S ");  // title; the scoreboard from the play screen; back again
  node.CallerHangsUp();
  EXPECT_EQ(node.CallAs("Rita Reader"), 0) << "the call did not end through the farewell";

  ExpectCallerSawOnlyTheDoorsPicture(node);
  EXPECT_TRUE(node.Waiter().CallerSaw(6, 11, AsShown(raw, 18)))
      << "today's high holder is not shown as text";
  EXPECT_TRUE(node.Waiter().CallerSaw(11, 8, AsShown(raw, 20)))
      << "the scoreboard's rank 1 is not shown as text";

  const std::string bulletin = dir.Read(standings::kBulletinFileName);
  ASSERT_FALSE(bulletin.empty()) << "leaving the call writes the bulletin";
  EXPECT_EQ(ForeignInBulletin(bulletin), "");
  EXPECT_NE(bulletin.find(standings::BlankControls(raw.substr(0, 20))), std::string::npos)
      << "the bulletin lists the player with the name's control characters blanked";
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(HostileName{"LowerCaseMarker", "||e0EVIL ||z9"},
                      HostileName{"UpperCaseMarkers", "||H0BRIGHT||E0RED"},
                      HostileName{"ClearScreen", "\x1b[2JCLEAR"},
                      HostileName{"WindowTitle", "\x1b]0;OWNED\x07TITLE"},
                      HostileName{"CursorMove", "\x1b[5;5HMOVED\x1b[0m"},
                      HostileName{"ControlCharacters",
                                  std::string("BELL\x07\x08\x7f\x00\x0e\x1a", 10) + "CTL"},
                      HostileName{"BareCarriageReturn", "CR\rHALF\x0bLINE"}),
    [](const ::testing::TestParamInfo<HostileName>& info) { return std::string(info.param.what); });

// The header's fields (last month's and the all-time high) come from the file as well:
// the scoreboard shows them as text and the bulletin carries none of their bytes that a
// terminal would act on.
TEST(HeaderFields, ReachAnotherCallerAndTheBulletinAsText) {
  door::testing::TempWorkDir dir;
  const std::string header = "0326" + door::LeftJustify("||e0\x1b[2JBOSS\x07", 20) + "\x1b[1;1H" +
                             door::LeftJustify("\x1b]0;X\x07||z  EVER", 20) + "\x1b[5n\r ";
  ASSERT_EQ(header.size(), 56u);
  dir.Write(standings::kPlayerFileName,
            standings::FormatPlayerFile({header, {RecordNamed("PLAIN PAT", 100)}}));

  Node node;
  node.CallerTypes(" S ");
  node.CallerHangsUp();
  EXPECT_EQ(node.CallAs("Rita Reader"), 0);
  ExpectCallerSawOnlyTheDoorsPicture(node);
  EXPECT_TRUE(node.Waiter().CallerSaw(6, 56, AsShown(header.substr(4, 20), 20)))
      << "last month's high is not shown as text";

  const std::string bulletin = dir.Read(standings::kBulletinFileName);
  ASSERT_FALSE(bulletin.empty());
  EXPECT_EQ(ForeignInBulletin(bulletin), "") << "the header's score fields reach the bulletin raw";
}

// A caller whose drop-file name carries markers, escapes, a tab and a bare CR: the real
// start-up takes it, the door records the caller under it without breaking the file's
// lines, and the next caller on another node sees it as text.
TEST(DropFileName, IsRecordedAndShownToTheNextCallerAsText) {
  door::testing::TempWorkDir dir;
  const std::string name = "||e0\x1b[2J\tEvil\rName\x07!";
  std::string doorSys = "COM0:\r\n";
  for (int line = 2; line <= 20; ++line) {
    doorSys += (line == 10 ? name : line == 19 ? std::string("30") : std::string("x")) + "\r\n";
  }
  dir.Write("DOOR.SYS", doorSys);
  dir.Write("tavi.cfg", "NO\r\n\r\n\r\n\r\n\r\n0\r\nDOOR.SYS\r\n3\r\n");

  {
    Node sysop(false);          // local mode: the keys are the sysop's
    sysop.SysopTypes(" \r\r");  // title; draw a card; discard it
    sysop.SysopPressesF1After(120'000);
    sysop.SysopTypes("k");  // the scoreboard
    EXPECT_EQ(sysop.Call(nullptr), 0);
    EXPECT_EQ(sysop.Context().UserName, "||e0 [2J Evil Name !");
  }
  const std::string file = dir.Read(standings::kPlayerFileName);
  const std::string expectedName = "||E0 [2J EVIL NAME !";
  ASSERT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << "a header and one record";
  const size_t recordStart = file.find("\r\n") + 2;
  EXPECT_EQ(file.substr(recordStart, 20), expectedName);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  EXPECT_GT(standings::DayScore(file.substr(recordStart, 275), kToday), 0)
      << "the hand was recorded";

  Node next;
  next.CallerTypes(" S ");
  next.CallerHangsUp();
  EXPECT_EQ(next.CallAs("Rita Reader"), 0);
  ExpectCallerSawOnlyTheDoorsPicture(next);
  EXPECT_TRUE(next.Waiter().CallerSaw(11, 8, expectedName));
}

// The caller's own name carries the markers and escapes: the caller's own screen (the
// play screen's name field) shows it as text, and typing "|" at a prompt is no key, so
// no marker can be typed into an answer either.
TEST(OwnName, IsShownAsTextAndBarsCannotBeTyped) {
  door::testing::TempWorkDir dir;
  Node node;
  node.CallerTypes(" SX||e0\r");  // title; scoreboard; X: the day entry gets "||e0"
  node.CallerTypes(" ");
  node.CallerHangsUp();
  EXPECT_EQ(node.CallAs("||e0\x1b[2J\x1b]2;T\x07Me"), 0);
  ExpectCallerSawOnlyTheDoorsPicture(node);
  EXPECT_TRUE(node.Waiter().CallerSaw(7, 16, "||e0 [2J ]2;T Me"));
}

}  // namespace
}  // namespace security
