// Door start-up: the command line, %NAME% expansion, the configuration file, the drop
// file, the caller record and the choice of the caller's link.
#include "door/runtime/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/core/util.h"
#include "door/ports/link.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/program.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

// Splits `text` at each CR LF and drops whatever follows the last one, so a log that ends in CR LF
// gives no extra empty line: "a\r\nb\r\n" yields two entries. A lone LF does not split.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// `count` lines, line n being `given[n]` when given, else "x"; CR LF endings.
std::string Lines(int count, const std::map<int, std::string>& given) {
  // Keys outside 1 to `count` are ignored, which BbsDev relies on to leave out its 19th line. An
  // entry given as "" stays an empty line and is not replaced by "x", so a test can tell a blank
  // field from an unimportant one.
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const auto found = given.find(n);
    text += (found == given.end() ? std::string("x") : found->second) + "\r\n";
  }
  return text;
}

// A configuration file whose line 7 names the drop file.
std::string Config(const std::string& dropPath) {
  return Lines(8, {{1, "N"}, {6, "0"}, {7, dropPath}, {8, "3"}});
}

// The arguments of a start: "tavi.cfg", then the switches.
std::vector<std::string> ConfigAnd(const std::vector<std::string>& switches) {
  // Element 0 has to be the configuration path, because ParseCommandLine takes its first argument
  // as the path even when it looks like a switch.
  std::vector<std::string> args{"tavi.cfg"};
  args.insert(args.end(), switches.begin(), switches.end());
  return args;
}

// The number DoorStartup raised on these arguments (0: none).
int StartupError(DoorContext& ctx, const std::vector<std::string>& args) {
  // Parsing happens inside the lambda too, so the number covers the whole way from arguments to
  // start-up. What start-up left in `ctx`, EditText above all, can still be checked afterwards.
  return testing::ErrorNumberOf([&] { DoorStartup(ctx, ParseCommandLine(args)); });
}

// Link back ends that open fakes and note in `opened` which one start-up asked for, and
// with what.
LinkOpeners RecordingOpeners(std::string& opened) {
  // The lambdas hold `opened` by reference, so the string must outlive the context that receives
  // these openers. Each call overwrites it, and it stays empty when no back end is asked for,
  // which is how a local call is recognised.
  LinkOpeners openers;
  openers.serial = [&opened](const SerialOptions& options) {
    opened = "serial " + options.device;
    return std::make_unique<testing::FakeLink>();
  };
  // The words for the two flags are added only when the flag is true: descriptor 7 with telnet but
  // no negotiation reads "inherited 7 telnet". The descriptor is only noted, not used, so the
  // caller still has to close it.
  openers.inherited = [&opened](int fd, bool telnet, bool negotiate) {
    opened = "inherited " + std::to_string(fd) + (telnet ? " telnet" : "") +
             (negotiate ? " negotiate" : "");
    return std::make_unique<testing::FakeLink>();
  };
  openers.stdio = [&opened] {
    opened = "stdio";
    return std::make_unique<testing::FakeLink>();
  };
  return openers;
}

// Starts the door with "tavi.cfg" naming the drop file `dropName` (holding `dropFile`) and
// the switches, on link back ends that note in `opened` which one start-up asked for.
void StartRecordingTheLink(Scenario& s, std::string& opened, const std::string& dropName,
                           const std::string& dropFile, const std::vector<std::string>& switches) {
  // Both files and the openers must be in place before DoorStartup runs, since it reads the files
  // and opens the link in that one call. An error is not caught here and goes on to the calling
  // test.
  s.dir.Write("tavi.cfg", Config(dropName));
  s.dir.Write(dropName, dropFile);
  s.ctx.linkOpeners = RecordingOpeners(opened);
  DoorStartup(s.ctx, ParseCommandLine(ConfigAnd(switches)));
}

// Fixture for the start-up tests: one scenario with a fixed clock and no remote caller, so a link
// found open afterwards was opened by start-up. Tests that run a table build a fresh Scenario for
// each row instead, because the user name, EditText, port and files of one start would otherwise
// still be there for the next.
class StartupTest : public ::testing::Test {
 protected:
  Scenario s{WallTime{2026, 3, 10, 14, 0, 0, 0}, /*remoteCaller=*/false};

  // Runs DoorStartup with the configuration "tavi.cfg" and the extra switches.
  DoorConfig Start(const std::vector<std::string>& switches = {}) {
    // Errors pass through to the test, so this suits starts that should succeed; StartError is the
    // form for those that should not.
    return DoorStartup(s.ctx, ParseCommandLine(ConfigAnd(switches)));
  }
  // The number DoorStartup raised (0: none).
  int StartError(const std::vector<std::string>& switches = {}) {
    return StartupError(s.ctx, ConfigAnd(switches));
  }
};

// Each row gives the arguments and all that should come of them. Only /COM1= to /COM4= with a
// device name are accepted, so "/COM5=/dev/ttyS4", the empty "/COM1=", "/X" and "node1" make the
// four unknown arguments of one row. Switches match in any case.
TEST(ParseCommandLineTest, ConfigurationPathAndSwitches) {
  const struct {
    std::vector<std::string> args;
    const char* configPath;
    bool fossil;
    bool stdio;
    int port;  // the COM port a device was named for (0: none)
    const char* device;
    size_t unknown;
    const char* text;
  } cases[] = {
      {{"/srv/bbs/doors/Tavi.cfg"},
       "/srv/bbs/doors/Tavi.cfg",
       false,
       false,
       0,
       "",
       0,
       "/SRV/BBS/DOORS/TAVI.CFG"},
      {{"tavi.cfg", "/fd"}, "tavi.cfg", true, false, 0, "", 0, "TAVI.CFG /FD"},
      {{"tavi.cfg", "/Stdio", "/FD"}, "tavi.cfg", true, true, 0, "", 0, "TAVI.CFG /STDIO /FD"},
      {{"tavi.cfg", "/COM2=/dev/ttyUSB1", "/fD"},
       "tavi.cfg",
       true,
       false,
       2,
       "/dev/ttyUSB1",
       0,
       "TAVI.CFG /COM2=/DEV/TTYUSB1 /FD"},
      {{"tavi.cfg", "/com4=/dev/serial/by-id/Modem"},
       "tavi.cfg",
       false,
       false,
       4,
       "/dev/serial/by-id/Modem",
       0,
       "TAVI.CFG /COM4=/DEV/SERIAL/BY-ID/MODEM"},
      {{"tavi.cfg", "/COM5=/dev/ttyS4", "/COM1=", "/X", "node1"},
       "tavi.cfg",
       false,
       false,
       0,
       "",
       4,
       "TAVI.CFG /COM5=/DEV/TTYS4 /COM1= /X NODE1"},
      {{"/FD"}, "/FD", false, false, 0, "", 0, "/FD"},  // the first argument is the path
      {{}, "", false, false, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.configPath, c.configPath);
    EXPECT_EQ(line.fossil, c.fossil);
    EXPECT_EQ(line.stdioLink, c.stdio);
    // `comDevice` is indexed by the port number itself, from 1. All four entries are checked, so a
    // device stored under the wrong port fails as well as a missing one.
    for (int port = 1; port <= 4; ++port) {
      EXPECT_EQ(line.comDevice[port], port == c.port ? c.device : "") << port;
    }
    EXPECT_EQ(line.unknown.size(), c.unknown);
    // The text is the arguments joined with blanks and put in upper case, while `configPath` and
    // the device names above keep their case, as Linux paths need.
    EXPECT_EQ(line.text, c.text);
  }
}

// A malformed /IDLE= value is reported through `badSwitch` and leaves the limit at 0; it does not
// count as an unknown switch. The bounds are tried on both sides: 1440 is taken, 1441 is refused,
// and so is -1.
TEST(ParseCommandLineTest, TheCallsLimitsAreOffUnlessAskedFor) {
  const struct {
    std::vector<std::string> args;
    int idleMinutes;
    bool timeLimit;
    bool bad;
  } cases[] = {
      {{"tavi.cfg"}, 0, false, false},
      {{"tavi.cfg", "/IDLE=5", "/TimeLimit"}, 5, true, false},
      {{"tavi.cfg", "/idle=1440"}, 1440, false, false},
      {{"tavi.cfg", "/IDLE=10", "/IDLE=0"}, 0, false, false},  // the last counts; 0: off
      {{"tavi.cfg", "/IDLE=1441"}, 0, false, true},
      {{"tavi.cfg", "/IDLE=ten"}, 0, false, true},
      {{"tavi.cfg", "/IDLE="}, 0, false, true},
      {{"tavi.cfg", "/IDLE=-1"}, 0, false, true},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    SCOPED_TRACE(line.text);
    EXPECT_EQ(line.idleMinutes, c.idleMinutes);
    EXPECT_EQ(line.timeLimit, c.timeLimit);
    EXPECT_EQ(!line.badSwitch.empty(), c.bad) << line.badSwitch;
    EXPECT_TRUE(line.unknown.empty());
  }
}

TEST(ExpandEnvironmentTest, ReferencesAreReplacedAndTheSearchIsBounded) {
  // NODE refers to N, so "%NODE%" becomes "node%N%" and then "node1". SELF refers to itself and
  // would expand without end; it is there to reach the bound.
  const std::map<std::string, std::string> variables{
      {"BBS", "/bbs"}, {"NODE", "node%N%"}, {"N", "1"}, {"SELF", "%SELF%x"}, {"EMPTY", ""},
  };
  // An undefined name gives nullopt and a defined empty one gives "". The rows for UNSET and EMPTY
  // show that both vanish from the text.
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  const struct {
    const char* text;
    std::string expanded;
  } cases[] = {
      {"%BBS%/DOOR.SYS", "/bbs/DOOR.SYS"},
      {"%BBS%/%NODE%/door.sys", "/bbs/node1/door.sys"},  // values are searched again
      {"%UNSET%/DOOR.SYS", "/DOOR.SYS"},
      {"%bbs%/DOOR.SYS", "/DOOR.SYS"},  // names are compared exactly
      {"%EMPTY%%BBS%", "/bbs"},
      {"50% of /bbs", "50% of /bbs"},  // a "%" without a partner ends it
      {"", ""},
      {"%SELF%", "%SELF%" + std::string(kMaxExpansions, 'x')},
  };
  // Each replacement of "%SELF%" puts the reference back and adds one "x": "%SELF%x", then
  // "%SELF%xx". The final number of x's therefore equals the number of expansions made, which must
  // be exactly kMaxExpansions.
  for (const auto& c : cases) {
    std::string text = c.text;
    ExpandEnvironment(text, lookup);
    EXPECT_EQ(text, c.expanded) << c.text;
  }

  // The form without a lookup reads the process environment, so a real variable is set for it and
  // removed again afterwards.
  ASSERT_EQ(setenv("TAVI_TEST_BBS", "/srv/bbs", 1), 0);
  std::string text = "%TAVI_TEST_BBS%/DOOR.SYS";
  ExpandEnvironment(text);
  EXPECT_EQ(text, "/srv/bbs/DOOR.SYS");
  unsetenv("TAVI_TEST_BBS");
}

TEST_F(StartupTest, DorInfoCallerInLocalMode) {
  s.dir.Write("tavi.cfg", Config("DORINFO1.DEF"));
  s.dir.Write("DORINFO1.DEF", Lines(13, {{4, "COM0"}, {7, "JOHN"}, {8, "SMITH"}, {12, "45"}}));
  const DoorConfig config = Start({"/fd"});
  EXPECT_EQ(s.ctx.UserName, "JOHN SMITH          ");
  EXPECT_EQ(s.ctx.TimeLeft, 45);
  EXPECT_EQ(s.ctx.ComPort, 0);
  EXPECT_FALSE(s.ctx.Link().IsOpen());
  EXPECT_EQ(s.ctx.CommandLine, "TAVI.CFG /FD");
  ASSERT_EQ(config.lines.size(), 8u);
  EXPECT_EQ(config.lines[7], "3");
}

TEST_F(StartupTest, ExpandedDropFilePathFoundInAnotherCase) {
  std::filesystem::create_directory(s.dir.Path() / "bbs");
  s.dir.Write("bbs/door.sys", Lines(20, {{1, "COM0:"}, {10, std::string(25, 'N')}, {19, ""}}));
  s.dir.Write("tavi.cfg", Lines(7, {{6, "%TAVI_TEST_IRQ%"}, {7, " %TAVI_TEST_BBS%/DOOR.SYS "}}));
  ASSERT_EQ(setenv("TAVI_TEST_BBS", (s.dir.Path() / "bbs").c_str(), 1), 0);
  const DoorConfig config = Start();
  unsetenv("TAVI_TEST_BBS");
  EXPECT_EQ(s.ctx.EditText, (s.dir.Path() / "bbs" / "door.sys").string());
  EXPECT_EQ(s.ctx.UserName, std::string(20, 'N'));
  EXPECT_EQ(s.ctx.TimeLeft, 0);
  EXPECT_EQ(config.lines.size(), 7u);  // line 8 is missing: its reader raises 62
}

// One configuration file for every node: each node's launcher names its own drop file
// with /DROP=, in place of line 7, which must still be there.
TEST_F(StartupTest, TheDropSwitchTakesThePlaceOfLineSeven) {
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> switches;
    int number;  // the error raised (0: none)
    std::string editText;
  } cases[] = {
      {"expanded and found in another case",
       Config("node1/DOOR.SYS"),
       {"/drop=%TAVI_TEST_NODE%/DOOR.SYS"},
       0,
       "node2/door.sys"},
      {"blanks around it, the last one counts",
       Config("node1/DOOR.SYS"),
       {"/DROP=node1/DOOR.SYS", "/Drop= node2/door.sys "},
       0,
       "node2/door.sys"},
      {"line 7 names a file, the switch a missing one",
       Config("node2/door.sys"),
       {"/DROP=node9/DOOR.SYS"},
       53,
       "node9/DOOR.SYS"},
      {"no line 7", Lines(6, {}), {"/DROP=node2/door.sys"}, 62, "tavi.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    std::filesystem::create_directory(fresh.dir.Path() / "node2");
    fresh.dir.Write("node2/door.sys", Lines(20, {{1, "COM0:"}, {10, "Node Two"}, {19, "30"}}));
    fresh.dir.Write("tavi.cfg", c.config);
    ASSERT_EQ(setenv("TAVI_TEST_NODE", "node2", 1), 0);
    const int number = StartupError(fresh.ctx, ConfigAnd(c.switches));
    // Removed before the checks, so the variable does not outlast the start it was set for.
    unsetenv("TAVI_TEST_NODE");
    EXPECT_EQ(number, c.number);
    // After a success EditText is the path as found on disk; after error 53 it is the path as
    // asked for, with its case unchanged.
    EXPECT_EQ(fresh.ctx.EditText, c.editText);
    if (c.number == 0) {
      EXPECT_EQ(fresh.ctx.UserName, "Node Two" + std::string(12, ' '));
      EXPECT_EQ(fresh.ctx.TimeLeft, 30);
    }
  }
}

// No call under a blank name, whatever the link: a drop file of no known type names
// nobody, and a known one may leave the name empty.
TEST_F(StartupTest, ADropFileThatNamesNoCallerEndsTheCall) {
  // An empty `editText` means the message is not compared in that row. Error 64 stands for a file
  // of no known type and 5 for a known type with a blank name. Blanks and control characters alone
  // count as blank: "\x01\x02\t" names nobody.
  const struct {
    const char* name;
    std::string dropName;
    std::string dropFile;
    std::vector<std::string> switches;
    int number;
    std::string editText;
  } cases[] = {
      {"no known type",
       "CHAIN.TXT",
       "COM1:\r\nSOMEONE\r\n",
       {},
       64,
       "CHAIN.TXT: not a drop file the door reads (DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, "
       "DOOR32.SYS or BBSDEV.DRP, by its name), so it names no caller"},
      {"no known type, a caller on standard input/output",
       "CHAIN.TXT",
       "Bob\r\n",
       {"/STDIO"},
       64,
       ""},
      {"DOOR.SYS, line 10 blank",
       "DOOR.SYS",
       Lines(20, {{1, "COM0:"}, {10, "   "}}),
       {},
       5,
       "DOOR.SYS: no caller name (line 10 empty): the call would be recorded under a blank "
       "name"},
      {"DORINFO1.DEF, lines 7 and 8 empty",
       "DORINFO1.DEF",
       Lines(13, {{4, "COM0"}, {7, ""}, {8, ""}}),
       {},
       5,
       ""},
      {"SFDOORS.DAT, only control characters",
       "SFDOORS.DAT",
       Lines(7, {{2, "\x01\x02\t"}, {6, "0"}}),
       {},
       5,
       ""},
      {"DOOR32.SYS, alias and real name empty",
       "DOOR32.SYS",
       Lines(11, {{1, "0"}, {6, ""}, {7, " "}}),
       {},
       5,
       "DOOR32.SYS: no caller name (lines 7 and 6 empty): the call would be recorded under a "
       "blank name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    fresh.dir.Write("tavi.cfg", Config(c.dropName));
    fresh.dir.Write(c.dropName, c.dropFile);
    const int number = StartupError(fresh.ctx, ConfigAnd(c.switches));
    EXPECT_EQ(number, c.number);
    if (!c.editText.empty()) {
      EXPECT_EQ(fresh.ctx.EditText, c.editText);
    }
    // The name has to be settled before the link is opened. The /STDIO row matters here, since
    // that switch gives the caller a link whatever the drop file says.
    EXPECT_FALSE(fresh.ctx.Link().IsOpen()) << "no link is opened for nobody";
  }
}

// The count is held at the top of the range and does not wrap: 99999999 reduced to a signed 16-bit
// number would be -7937, and the caller would seem to have no time left.
TEST_F(StartupTest, MinutesAreKeptInTheSixteenBitRange) {
  s.dir.Write("tavi.cfg", Config("SFDOORS.DAT"));
  s.dir.Write("SFDOORS.DAT", Lines(7, {{2, "Big"}, {6, "0"}, {7, "99999999"}}));
  Start();
  EXPECT_EQ(s.ctx.TimeLeft, 32767);
}

TEST_F(StartupTest, BadFilesGiveTheirNumberedError) {
  // A path far longer than the system accepts. It must end as an ordinary error 53, with the
  // reported path cut to 4096 characters.
  const std::string megabyte(1 << 20, 'M');
  // Lines not given hold "x", so the rows for port 7 and DOOR32 type 3 do name a caller, and their
  // error 5 comes from the port or type. The binary row passes its length explicitly because a
  // string built from the bare literal would stop at the first NUL.
  const struct {
    const char* name;
    std::string config;  // empty: no configuration file
    std::string dropName;
    std::string dropFile;
    int number;
    std::string editText;
  } cases[] = {
      {"no configuration file", "", "", "", 53, "tavi.cfg"},
      {"six configuration lines", Lines(6, {}), "", "", 62, "tavi.cfg"},
      {"binary configuration", std::string("\x01\xff\x1b\n\0\0", 6), "", "", 62, "tavi.cfg"},
      {"missing drop file", Config("node1/DOOR.SYS"), "", "", 53, "node1/DOOR.SYS"},
      {"megabyte path", Config(megabyte), "", "", 53, std::string(4096, 'M')},
      {"short DOOR.SYS", Config("DOOR.SYS"), "DOOR.SYS", Lines(19, {{1, "COM0:"}}), 62, "DOOR.SYS"},
      {"port 7", Config("DOOR.SYS"), "DOOR.SYS", Lines(20, {{1, "COM7:"}}), 5,
       "COM port 7 has no device"},
      {"DOOR32 type 3", Config("DOOR32.SYS"), "DOOR32.SYS", Lines(11, {{1, "3"}, {2, "5"}}), 5,
       "DOOR32.SYS comm type 3 is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    if (!c.config.empty()) fresh.dir.Write("tavi.cfg", c.config);
    if (!c.dropName.empty()) fresh.dir.Write(c.dropName, c.dropFile);
    const int number = StartupError(fresh.ctx, {"tavi.cfg"});
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(fresh.ctx.EditText, c.editText);
    EXPECT_FALSE(fresh.ctx.Link().IsOpen());
  }
}

// RunDoorProgram is what turns the error raised by start-up into status 1 and an entry in
// ERROR.LOG. The entry has eight lines; those checked are the numbered error, the text from
// EditText and the command line in upper case.
TEST_F(StartupTest, AMissingDropFileIsLoggedWithItsPath) {
  s.dir.Write("tavi.cfg", Config("/srv/bbs/node9/DOOR.SYS"));
  const int status = RunDoorProgram(s.ctx, [&] {
    DoorStartup(s.ctx, ParseCommandLine({"tavi.cfg", "/fd"}));
  });
  EXPECT_EQ(status, 1);
  const auto lines = SplitCrLf(s.dir.Read("ERROR.LOG"));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], " 53  - File not found.");
  EXPECT_EQ(lines[3], "/srv/bbs/node9/DOOR.SYS");
  EXPECT_EQ(lines[5], "Command Line: TAVI.CFG /FD");
}

// COM0 asks for local mode, which needs a terminal on this machine. The log already carries the
// caller's name, so the drop file was read before the terminal was found missing. The console must
// also have been restored at least once on the way out.
TEST_F(StartupTest, LocalModeWithoutATerminalIsFatal) {
  s.console.SetHasTerminal(false);
  s.dir.Write("tavi.cfg", Config("DOOR.SYS"));
  s.dir.Write("DOOR.SYS", Lines(20, {{1, "COM0:"}, {10, "Sysop"}}));
  EXPECT_EQ(testing::RunUntilEnd([&] { Start(); }), 1);
  const auto lines = SplitCrLf(s.dir.Read("ERROR.LOG"));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], " 5  - Illegal Function Call.");
  EXPECT_EQ(lines[3], "local mode needs a terminal");
  EXPECT_EQ(lines[4], "Sysop               ");
  EXPECT_GE(s.console.Restores(), 1);
}

// ParseCommandLine only notes the bad switch; DoorStartup is what raises error 5 for it. "5min" is
// refused as a whole and not read as 5, and the message quotes the switch as typed.
TEST_F(StartupTest, AWrongIdleLimitEndsTheCallNamingIt) {
  s.dir.Write("tavi.cfg", Config("DOOR.SYS"));
  s.dir.Write("DOOR.SYS", Lines(20, {{1, "COM0:"}, {10, "Sysop"}}));
  EXPECT_EQ(StartError({"/IDLE=5min"}), 5);
  EXPECT_EQ(s.ctx.EditText, "/IDLE=5min: MINUTES must be a whole number from 0 (no limit) to 1440");
}

// Without a configuration path the program ends with its own status, 2 and not 1, and writes no
// log.
TEST_F(StartupTest, NoArgumentEndsWithStatusTwo) {
  EXPECT_EQ(testing::RunUntilEnd([&] { DoorStartup(s.ctx, ParseCommandLine({})); }), 2);
  EXPECT_FALSE(s.dir.Exists("ERROR.LOG"));
}

TEST_F(StartupTest, TheSerialDeviceOfAPortCanBeNamed) {
  s.dir.Write("tavi.cfg", Config("DOOR.SYS"));
  s.dir.Write("DOOR.SYS", Lines(20, {{1, "COM3:"}}));
  // A path inside the scenario's own directory, where no such file was made, so opening it fails
  // on any machine. Which number results is left open; what counts is that EditText names this
  // device and the port stays 3.
  const std::string device = (s.dir.Path() / "no-such-tty").string();
  EXPECT_NE(StartError({"/COM3=" + device}), 0);
  EXPECT_EQ(s.ctx.EditText, device);
  EXPECT_EQ(s.ctx.ComPort, 3);

  // Without a name the port's usual Linux device is the one tried.
  Scenario other(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  other.dir.Write("tavi.cfg", Config("DOOR.SYS"));
  other.dir.Write("DOOR.SYS", Lines(20, {{1, "COM2:"}}));
  // Whether /dev/ttyS1 exists and opens depends on the machine, so both outcomes are accepted and
  // only the name tried is checked. The switch names a device for port 3 and must leave port 2
  // with its usual one.
  try {
    DoorStartup(other.ctx, ParseCommandLine({"tavi.cfg", "/COM3=/dev/null"}));
  } catch (const DoorError&) {
  }
  EXPECT_EQ(other.ctx.EditText, "/dev/ttyS1");
}

TEST_F(StartupTest, Door32TelnetCallerOnAnInheritedSocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  s.dir.Write("tavi.cfg", Config("door32.sys"));
  s.dir.Write(
      "door32.sys",
      Lines(
          11,
          {{1, "2"}, {2, std::to_string(pair[0])}, {6, "James Coyle"}, {7, "g00r00"}, {9, "58"}}) +
          "\r\n");
  Start();
  EXPECT_EQ(s.ctx.ComPort, 1);
  EXPECT_EQ(s.ctx.UserName, "g00r00              ");
  EXPECT_EQ(s.ctx.TimeLeft, 58);
  ASSERT_TRUE(s.ctx.Link().IsOpen());

  // The link is that socket, with telnet processing: it asks for character mode and
  // binary first, and 255 goes out doubled.
  s.ctx.Link().ComSendText("A\xff");
  s.ctx.Link().DrainOutput(1000);
  // Telnet commands of three bytes each: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD, WILL and DO
  // BINARY. Then comes "A" and the doubled 255. BINARY is option 0, so the text contains NULs and
  // both pieces need explicit lengths: 11 + 7 = 18 bytes.
  const std::string expected = std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb", 11) +
                               std::string("\0\xff\xfd\0A\xff\xff", 7);
  char buffer[32] = {};
  EXPECT_EQ(read(pair[1], buffer, sizeof buffer), static_cast<ssize_t>(expected.size()));
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  // Only pair[1] is closed directly; the other end was handed to the link.
  s.ctx.Link().ComClose();
  close(pair[1]);
}

// Comm type 2 accepts only a socket, type 1 a terminal or a socket. The same file or pipe
// therefore gives a different message for each type, and the checks cover a negative number, a
// closed one and open ones of the wrong kind.
TEST_F(StartupTest, Door32HandlesThatCannotBeTheCallerAreFatal) {
  const int regular = open("log.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(regular, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  constexpr int kClosed = 900;
  // Makes sure 900 really is closed in this process; otherwise its row would test some other
  // descriptor.
  ASSERT_LT(fcntl(kClosed, F_GETFD), 0);
  const struct {
    int type;
    int handle;
    const char* problem;
  } cases[] = {
      {2, -1, "no descriptor to inherit"},
      {1, -1, "no descriptor to inherit"},
      {2, kClosed, "not an open descriptor"},
      {2, regular, "not a socket"},
      {2, pipeEnds[0], "not a socket"},
      {1, regular, "neither a terminal nor a socket"},
      {1, pipeEnds[0], "neither a terminal nor a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.handle));
    Scenario fresh(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    fresh.dir.Write("tavi.cfg", Config("DOOR32.SYS"));
    fresh.dir.Write("DOOR32.SYS",
                    Lines(11, {{1, std::to_string(c.type)}, {2, std::to_string(c.handle)}}));
    const int number = StartupError(fresh.ctx, {"tavi.cfg"});
    EXPECT_EQ(number, 5);
    EXPECT_EQ(fresh.ctx.EditText, "DOOR32.SYS comm type " + std::to_string(c.type) + ", handle " +
                                      std::to_string(c.handle) + ": " + c.problem);
    EXPECT_FALSE(fresh.ctx.Link().IsOpen());
  }
  // None of them was taken over: the descriptors are still open and ours.
  EXPECT_GE(fcntl(regular, F_GETFD), 0);
  // A handle that was refused must not be closed by start-up, as it may belong to something else
  // in the process. The test closes its descriptors itself only after this check.
  EXPECT_GE(fcntl(pipeEnds[0], F_GETFD), 0);
  close(regular);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// Start-up opens the link with the back ends it was handed: a test hands it fakes and
// sees which one was asked for, with what. Handed none, no link can be opened (error 5).
TEST_F(StartupTest, TheLinkIsOpenedWithTheBackEndsStartUpWasHanded) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The number in the drop file and in the expected text must be the same descriptor, so both are
  // built from this string.
  const std::string socket = std::to_string(pair[0]);
  // Type 2 is a telnet line and type 1 a raw one. /NOTELNET takes away only the opening
  // negotiation: the telnet flag stays set. /STDIO wins over the port in the drop file, even COM2.
  const struct {
    const char* dropName;
    std::string dropFile;
    std::vector<std::string> switches;
    std::string opened;  // the back end asked for and its arguments
  } cases[] = {
      {"DOOR32.SYS",
       Lines(11, {{1, "2"}, {2, socket}}),
       {},
       "inherited " + socket + " telnet negotiate"},
      {"DOOR32.SYS",
       Lines(11, {{1, "2"}, {2, socket}}),
       {"/NOTELNET"},
       "inherited " + socket + " telnet"},
      {"DOOR32.SYS", Lines(11, {{1, "1"}, {2, socket}}), {}, "inherited " + socket},
      {"DOOR.SYS", Lines(20, {{1, "COM2:"}}), {}, "serial /dev/ttyS1"},
      {"DOOR.SYS", Lines(20, {{1, "COM2:"}}), {"/COM2=/dev/ttyUSB0"}, "serial /dev/ttyUSB0"},
      {"DOOR.SYS", Lines(20, {{1, "COM2:"}}), {"/STDIO"}, "stdio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened);
    Scenario fresh(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    std::string opened;
    StartRecordingTheLink(fresh, opened, c.dropName, c.dropFile, c.switches);
    EXPECT_EQ(opened, c.opened);
    EXPECT_NE(fresh.ctx.ComPort, 0);
    EXPECT_TRUE(fresh.ctx.Link().IsOpen());

    // The same row again in a scenario of its own, with all openers cleared. The files and
    // switches are those that just worked, so the error can only come from the missing back ends.
    Scenario bare(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    bare.ctx.linkOpeners = {};
    bare.dir.Write("tavi.cfg", Config(c.dropName));
    bare.dir.Write(c.dropName, c.dropFile);
    const int number = StartupError(bare.ctx, ConfigAnd(c.switches));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(bare.ctx.Link().IsOpen());
  }
  // The fakes took no descriptor over, so both ends are closed here.
  close(pair[0]);
  close(pair[1]);
}

// An environment variable set for one test.
class ScopedVariable {
 public:
  // EXPECT is used because ASSERT returns from the function it is in and cannot be used in a
  // constructor. The name is kept as a pointer, so it must outlive the object; a string literal
  // does.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    EXPECT_EQ(setenv(name, value.c_str(), 1), 0);
  }
  // The variable is removed, not put back to an earlier value. Copying is disabled because the end
  // of a copy would remove it while the original was still in use.
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

// A BBSDEV.DRP as a board writes it (UTF-8, CR LF), with lines replaced; its first `count`
// lines (the 19th, which the door does not read, may be missing).
std::string BbsDev(const std::map<int, std::string>& given, int count = 19) {
  // The fields these tests vary are the version (1), the link and its handle (2 and 3), the name
  // (4), columns and rows (6 and 7), the logoff time in UTC (11) and the character set (12).
  // Unchanged, the file describes a local call by "Example User".
  std::map<int, std::string> lines = {{1, "1.0"},
                                      {2, "local"},
                                      {3, ""},
                                      {4, "Example User"},
                                      {5, "550e8400-e29b-41d4-a716-446655440000"},
                                      {6, "80"},
                                      {7, "25"},
                                      {8, "Y"},
                                      {9, "N"},
                                      {10, "1.332"},
                                      {11, "2026-08-29T20:00:00Z"},
                                      {12, "IBM437"},
                                      {13, "en-US"},
                                      {14, "Synchronet 3.21"},
                                      {15, "Example Board"},
                                      {16, "Example Sysop"},
                                      {17, "90"},
                                      {18, "1"},
                                      {19, "Y"}};
  // Replacements go in by line number. Those above `count` have no effect, because Lines stops
  // there.
  for (const auto& [number, text] : given) lines[number] = text;
  return Lines(count, lines);
}

// The board names its BBSDEV.DRP in BBSDEV_DRP for this call: it comes before line 7,
// whatever its name; a /DROP= path comes before it.
TEST_F(StartupTest, ABbsDevDropFileIsFoundByTheEnvironmentOrByItsName) {
  const struct {
    const char* name;
    std::optional<std::string> variable;
    std::string line7;
    std::vector<std::string> switches;
    int number;
    std::string editText;
    std::string userName;
  } cases[] = {
      {"the variable before line 7",
       "node1/drop-file",
       "DOOR.SYS",
       {},
       0,
       "node1/drop-file",
       "Example User"},
      {"/DROP= before the variable",
       "node1/drop-file",
       "DOOR.SYS",
       {"/DROP=DOOR.SYS"},
       0,
       "DOOR.SYS",
       "Door Sys"},
      {"an empty variable counts as none", "", "DOOR.SYS", {}, 0, "DOOR.SYS", "Door Sys"},
      {"found by its name", std::nullopt, "node1/bbsdev.drp", {}, 0, "node1/bbsdev.drp", "By Name"},
      {"the variable names a missing file",
       "node9/BBSDEV.DRP",
       "DOOR.SYS",
       {},
       53,
       "node9/BBSDEV.DRP",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 8, 29, 18, 0, 0, 0}, false);
    std::filesystem::create_directory(fresh.dir.Path() / "node1");
    // Three drop files, each with a different caller, so the user name shows which one was read.
    // This one has a name that tells nothing of its type: coming from the variable is enough to
    // have it read as a BBSDEV.DRP.
    fresh.dir.Write("node1/drop-file", BbsDev({}));
    fresh.dir.Write("node1/bbsdev.drp", BbsDev({{4, "By Name"}}));
    fresh.dir.Write("DOOR.SYS", Lines(20, {{1, "COM0:"}, {10, "Door Sys"}, {19, "5"}}));
    fresh.dir.Write("tavi.cfg", Config(c.line7));
    std::optional<ScopedVariable> variable;
    if (c.variable) variable.emplace("BBSDEV_DRP", *c.variable);
    const int number = StartupError(fresh.ctx, ConfigAnd(c.switches));
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(fresh.ctx.EditText, c.editText);
    if (number == 0) {
      // UserName is padded to 20 characters, hence the Trim. After an error there is no caller to
      // compare.
      EXPECT_EQ(Trim(fresh.ctx.UserName), c.userName);
    }
  }
}

// BBSDEV.DRP files as boards may write them start the call: a byte-order mark before the
// version (UTF-8 text), the 18 lines the door reads without the 19th, a version without
// its minor number.
TEST_F(StartupTest, ABbsDevFileAsBoardsWriteItStartsTheCall) {
  // The mark and the version are separate literals because a hex escape takes in all the hex
  // digits after it: written as one, "\xbf1" would be a single escape too large for a char.
  const struct {
    const char* name;
    std::string dropFile;
  } cases[] = {
      {"a byte-order mark", BbsDev({{1,
                                     "\xef\xbb\xbf"
                                     "1.0"}})},
      {"a byte-order mark and version 1", BbsDev({{1,
                                                   "\xef\xbb\xbf"
                                                   "1"}})},
      {"exactly 18 lines", BbsDev({}, 18)},
      {"a later 1.x version", BbsDev({{1, "1.7"}}, 18)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 8, 29, 18, 0, 0, 0}, false);
    fresh.dir.Write("tavi.cfg", Config("BBSDEV.DRP"));
    fresh.dir.Write("BBSDEV.DRP", c.dropFile);
    EXPECT_EQ(StartupError(fresh.ctx, {"tavi.cfg"}), 0) << fresh.ctx.EditText;
    EXPECT_EQ(Trim(fresh.ctx.UserName), "Example User");
    EXPECT_EQ(fresh.ctx.TimeLeft, 120);  // until 20:00 UTC from 18:00 (the clock's UTC)
    EXPECT_EQ(fresh.ctx.callerTerminal.columns, 80);
  }
}

// The logoff time is in UTC; the door's wall clock is local (here UTC+2).
TEST_F(StartupTest, TheLogoffTimeGivesTheMinutesLeftInUtc) {
  // The clock reads 22:00 local, which is 20:00 UTC, so 21:30Z leaves 90 minutes; compared with
  // local time it would give -30. Seconds short of a minute are dropped, a date long past stops at
  // -32768, no date gives the upper limit and unreadable text gives 0.
  const struct {
    const char* logoff;
    int minutes;
  } cases[] = {
      {"2026-08-29T21:30:00Z", 90},  // 23:30 local
      {"2026-08-29T20:00:59Z", 0},   // less than a minute
      {"2026-08-29T19:59:00Z", -1},  // gone by: the count is below zero, as F3 makes it
      {"1999-01-01T00:00:00Z", -32768},
      {"", 32767},  // no deadline
      {"soon", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logoff);
    Scenario fresh(WallTime{2026, 8, 29, 22, 0, 0, 0}, false);
    // Must come before DoorStartup, which works out the minutes once from the clock as it stands
    // then.
    fresh.clock.SetUtcOffsetMinutes(120);
    fresh.dir.Write("tavi.cfg", Config("BBSDEV.DRP"));
    fresh.dir.Write("BBSDEV.DRP", BbsDev({{11, c.logoff}}));
    DoorStartup(fresh.ctx, ParseCommandLine({"tavi.cfg"}));
    EXPECT_EQ(fresh.ctx.TimeLeft, c.minutes);
  }
}

// Each link of a BBSDEV.DRP is opened with its back end; a socket is a telnet line as
// DOOR32.SYS comm type 2 is.
TEST_F(StartupTest, TheBbsDevLinkIsOpenedWithItsBackEnd) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string socket = std::to_string(pair[0]);
  // The link word is matched in any case. "serial" with a handle is an inherited descriptor
  // without telnet and does not go through the serial back end. "local" asks for none, so `opened`
  // stays empty.
  const struct {
    std::string link;
    std::string handle;
    std::vector<std::string> switches;
    std::string opened;
  } cases[] = {
      {"socket", socket, {}, "inherited " + socket + " telnet negotiate"},
      {"Socket", socket, {"/NOTELNET"}, "inherited " + socket + " telnet"},
      {"serial", socket, {}, "inherited " + socket},
      {"stdio", "", {}, "stdio"},
      {"socket", socket, {"/STDIO"}, "stdio"},
      {"local", "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " " + c.handle);
    Scenario fresh(WallTime{2026, 8, 29, 18, 0, 0, 0}, false);
    std::string opened;
    StartRecordingTheLink(fresh, opened, "BBSDEV.DRP", BbsDev({{2, c.link}, {3, c.handle}}),
                          c.switches);
    EXPECT_EQ(opened, c.opened);
    // A remote caller gets port 1 whichever back end is used; 0 is kept for the local call.
    EXPECT_EQ(fresh.ctx.ComPort, c.opened.empty() ? 0 : 1);
    EXPECT_EQ(fresh.ctx.Link().IsOpen(), !c.opened.empty());
  }
  close(pair[0]);
  close(pair[1]);
}

TEST_F(StartupTest, BadBbsDevFilesGiveTheNumberedErrorsOfTheOtherDropFiles) {
  // An open descriptor that is no socket, so its row gets past the check for a closed one and
  // fails on the kind.
  const int regular = open("regular.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(regular, 0);
  const std::string file = std::to_string(regular);
  // Seventeen lines are one short of the 18 that are needed. The major version is compared as a
  // whole number, so 10.0 does not pass as a 1.x version. The byte-order mark is gone from the
  // message about 2.1, so it was removed before the version was read. An empty handle counts as
  // -1.
  const struct {
    const char* name;
    std::string dropFile;
    int number;
    std::string editText;
  } cases[] = {
      {"seventeen lines", Lines(17, {{1, "1.0"}, {2, "local"}}), 62, "BBSDEV.DRP"},
      {"a link the door has not", BbsDev({{2, "fossil"}, {3, "0"}}), 5,
       "BBSDEV.DRP link fossil is not supported"},
      {"a version to come", BbsDev({{1, "2.0"}}), 5, "BBSDEV.DRP version 2.0 is not supported"},
      {"version 10, which begins with a 1", BbsDev({{1, "10.0"}}), 5,
       "BBSDEV.DRP version 10.0 is not supported"},
      {"a byte-order mark before another version",
       BbsDev({{1,
                "\xef\xbb\xbf"
                "2.1"}}),
       5, "BBSDEV.DRP version 2.1 is not supported"},
      {"a socket without a handle", BbsDev({{2, "socket"}}), 5,
       "BBSDEV.DRP link socket, handle -1: no descriptor to inherit"},
      {"a socket that is a file", BbsDev({{2, "socket"}, {3, file}}), 5,
       "BBSDEV.DRP link socket, handle " + file + ": not a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh(WallTime{2026, 8, 29, 18, 0, 0, 0}, false);
    fresh.dir.Write("tavi.cfg", Config("BBSDEV.DRP"));
    fresh.dir.Write("BBSDEV.DRP", c.dropFile);
    const int number = StartupError(fresh.ctx, {"tavi.cfg"});
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(fresh.ctx.EditText, c.editText);
    EXPECT_FALSE(fresh.ctx.Link().IsOpen());
  }
  EXPECT_GE(fcntl(regular, F_GETFD), 0) << "the file was not taken over";
  close(regular);
}

// The drop file's character set counts unless a switch names one; its screen size is kept.
TEST_F(StartupTest, TheBbsDevCharacterSetAndScreenSize) {
  // Music goes with the character set finally chosen, not with the one in the file: UTF-8 turns it
  // off unless /MUSIC asks for it, and UTF-8 overruled by /CP437 has it on again. Spelling is
  // loose: "utf8" means UTF-8 as well.
  const struct {
    const char* charset;
    std::vector<std::string> switches;
    CallerCharset shown;
    bool music;
  } cases[] = {
      {"UTF-8", {}, CallerCharset::Utf8, false},
      {"utf8", {"/MUSIC"}, CallerCharset::Utf8, true},
      {"UTF-8", {"/CP437"}, CallerCharset::Cp437, true},
      {"IBM437", {}, CallerCharset::Cp437, true},
      {"IBM437", {"/CHARSET=UTF-8"}, CallerCharset::Utf8, false},
      {"ISO-8859-1", {}, CallerCharset::Cp437, true},  // none the door can show: its own
      {"", {}, CallerCharset::Cp437, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    Scenario fresh(WallTime{2026, 8, 29, 18, 0, 0, 0}, false);
    fresh.dir.Write("tavi.cfg", Config("BBSDEV.DRP"));
    fresh.dir.Write("BBSDEV.DRP", BbsDev({{2, "stdio"}, {6, "132"}, {7, "37"}, {12, c.charset}}));
    // The drop file asks for the stdio link. A fake in its place keeps the test's own input and
    // output out of it.
    fresh.ctx.linkOpeners.stdio = [] { return std::make_unique<testing::FakeLink>(); };
    DoorStartup(fresh.ctx, ParseCommandLine(ConfigAnd(c.switches)));
    EXPECT_EQ(fresh.ctx.callerTerminal.charset, c.shown);
    EXPECT_EQ(fresh.ctx.callerTerminal.music, c.music);
    EXPECT_EQ(fresh.ctx.callerTerminal.columns, 132);
    EXPECT_EQ(fresh.ctx.callerTerminal.rows, 37);
  }
}

// "/STDIO" makes standard input/output the caller's link whatever the drop file's port
// says. Run in a child whose standard input/output is a socket, so the test's own
// output is left alone.
TEST_F(StartupTest, StdioSwitchOverridesThePort) {
  // COM1 would normally mean a serial device, so reaching the socket shows that the switch was
  // obeyed.
  s.dir.Write("tavi.cfg", Config("DOOR.SYS"));
  s.dir.Write("DOOR.SYS", Lines(20, {{1, "COM1:"}, {10, "Caller"}}));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child keeps only its own end of the pair, as descriptors 0 and 1. The original is closed
    // once both copies are made.
    close(pair[1]);
    dup2(pair[0], STDIN_FILENO);
    dup2(pair[0], STDOUT_FILENO);
    close(pair[0]);
    int status = 0;
    // Nothing may be thrown past this block, or the child would go on as a second test run.
    // Failures travel in the exit status instead: 1 for an exception, 2 for a wrong state after
    // start-up.
    try {
      Start({"/STDIO"});
      if (s.ctx.ComPort != 1 || !s.ctx.Link().IsOpen() || s.ctx.EditText != "DOOR.SYS") {
        status = 2;
      }
      s.ctx.Link().ComSendText("via stdout");
      s.ctx.Link().DrainOutput(1000);
    } catch (...) {
      status = 1;
    }
    // _exit runs no destructors, so the scenario and its files are left to the parent.
    _exit(status);
  }
  // With this copy closed and the child ended, no writer is left. Should the child have sent
  // nothing, the read below returns 0 and does not hang.
  close(pair[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char buffer[32] = {};
  // Exactly the 10 bytes of "via stdout": this link sends no telnet negotiation ahead of the text.
  // The buffer starts as zeros, so the text is terminated for the comparison that follows.
  EXPECT_EQ(read(pair[1], buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer), "via stdout");
  close(pair[1]);
}

}  // namespace
}  // namespace door
