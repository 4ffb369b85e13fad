// The configuration file and the drop files: DoorStartup on a configuration and a drop
// file of any content, in a temporary working directory, then the turns-per-day line;
// and the drop-file parser on the same lines for each of the five formats.
//
// Input: the drop file's name (one of the names BBS packages write, in either case, or
// one no format knows), flags (bit 0 a local terminal, bit 1 "/FD", bit 2 BBSDEV_DRP
// names the drop file, which is then read as a BBSDEV.DRP whatever its name), then three
// sections: the configuration file, the drop file, and NAME=value lines of environment
// variables for the %NAME% references (only names not already set are set; never
// BBSDEV_DRP, which bit 2 alone sets).
// Properties: start-up either fills the caller record (a 20-character name without
// control characters, minutes and port within 16 bits, the link open unless local mode,
// seven or eight configuration lines) or raises one of the listed numbered errors, or
// takes the fatal path with a record in ERROR.LOG. Nothing else escapes.
//
// A DOOR32.SYS or BBSDEV.DRP handle that names a descriptor open in this process is
// replaced by one end of a socket pair made for the case, so the door can never take over
// the fuzzer's own descriptors; handles that name nothing open reach the door as written.
// A BBSDEV.DRP's stdio link is a fake one: standard input and output stay the fuzzer's.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/core/dropfile.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/startup.h"
#include "fuzz/fuzz_support.h"
#include "game/game.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

constexpr const char* kDropNames[] = {
    "DOOR.SYS",
    "door.sys",
    "DORINFO1.DEF",
    "dorinfo3.def",
    "SFDOORS.DAT",
    "Sfdoors.dat",
    "DOOR32.SYS",
    "door32.sys",
    "CALLINFO.BBS",
    "DOOR.SYS.DOOR32.SYS",
    "node 1 DORINFO9.DEF",
    "chain.txt",
    "BBSDEV.DRP",
    "bbsdev.drp",
};
constexpr size_t kDropNameCount = sizeof kDropNames / sizeof kDropNames[0];
constexpr size_t kMostVariables = 8;
constexpr const char* kBbsDevVariable = "BBSDEV_DRP";

// Sets the variables of `assignments` that are not set yet; unsets them when it goes.
class TemporaryEnvironment {
 public:
  explicit TemporaryEnvironment(std::string_view assignments) {
    for (const std::string& line : fuzz::SplitLines(assignments)) {
      if (set_.size() >= kMostVariables) break;
      const size_t equals = line.find('=');
      if (equals == 0 || equals == std::string::npos) continue;
      const std::string name = line.substr(0, equals);
      // The temporary directories' variables stay as they are: the case's own directory
      // is made with them.
      if (name.find('\0') != std::string::npos || name == "TMPDIR" || name == "TMP" ||
          name == "TEMP" || name == "TEMPDIR" || name == kBbsDevVariable ||
          std::getenv(name.c_str()) != nullptr) {
        continue;
      }
      if (setenv(name.c_str(), line.substr(equals + 1).c_str(), 0) == 0) set_.push_back(name);
    }
  }
  ~TemporaryEnvironment() {
    for (const std::string& name : set_) unsetenv(name.c_str());
  }
  TemporaryEnvironment(const TemporaryEnvironment&) = delete;
  TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

 private:
  std::vector<std::string> set_;
};

// BBSDEV_DRP naming the case's drop file, while the object lives.
class ScopedBbsDevVariable {
 public:
  explicit ScopedBbsDevVariable(const std::string& path) {
    fuzz::Check(setenv(kBbsDevVariable, path.c_str(), 1) == 0, "setenv BBSDEV_DRP failed");
  }
  ~ScopedBbsDevVariable() { unsetenv(kBbsDevVariable); }
  ScopedBbsDevVariable(const ScopedBbsDevVariable&) = delete;
  ScopedBbsDevVariable& operator=(const ScopedBbsDevVariable&) = delete;
};

bool IsOpenDescriptor(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) >= 0;
}

// Replaces the handle's line (DOOR32.SYS line 2, BBSDEV.DRP line 3) when it names an
// open descriptor by `ours`.
std::string WithSafeHandle(std::string_view dropFile, size_t handleLine, int ours) {
  std::vector<std::string> lines = fuzz::SplitLines(dropFile);
  if (lines.size() < handleLine ||
      !IsOpenDescriptor(door::DropFileNumber(lines[handleLine - 1]))) {
    return std::string(dropFile);
  }
  lines[handleLine - 1] = std::to_string(ours);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void CheckCallerRecord(const door::DoorContext& ctx) {
  fuzz::Check(ctx.UserName.size() == 20, "UserName is not 20 characters");
  for (const char c : ctx.UserName) {
    fuzz::Check(!fuzz::IsControl(static_cast<unsigned char>(c)),
                "UserName holds a control character: " + fuzz::Printable(ctx.UserName));
  }
  fuzz::Check(ctx.TimeLeft >= -32768 && ctx.TimeLeft <= 32767, "TimeLeft is beyond 16 bits");
  fuzz::Check(ctx.ComPort >= 0 && ctx.ComPort <= 32767,
              "ComPort is " + std::to_string(ctx.ComPort));
  for (const std::optional<int>& size : {ctx.callerTerminal.columns, ctx.callerTerminal.rows}) {
    fuzz::Check(!size || (*size >= 1 && *size <= 32767),
                "a screen size of " + std::to_string(size.value_or(0)));
  }
}

// The pure parser over the drop file's lines, as each of the five formats.
void ParseAsEveryFormat(const std::vector<std::string>& lines) {
  for (const door::DropFileKind kind :
       {door::DropFileKind::DoorSys, door::DropFileKind::DorInfo, door::DropFileKind::SfDoors,
        door::DropFileKind::Door32, door::DropFileKind::BbsDev}) {
    try {
      const door::DropFileInfo info = door::ParseDropFile(kind, lines);
      // Minutes at any moment stay within an int, whatever the logoff time says.
      for (const int64_t now : {int64_t{0}, int64_t{1'788'033'600}, int64_t{-1}}) {
        (void)door::BbsDevMinutesLeft(info, now);
      }
      const std::string name = door::CallerNameField(info.userName);
      fuzz::Check(name.size() == 20, "CallerNameField is not 20 characters");
      for (const char c : name) {
        fuzz::Check(!fuzz::IsControl(static_cast<unsigned char>(c)),
                    "CallerNameField kept a control character");
      }
    } catch (const door::DoorError& error) {
      fuzz::Check(
          error.Number() == 62 && lines.size() < static_cast<size_t>(door::DropFileLineCount(kind)),
          "ParseDropFile raised " + std::to_string(error.Number()));
    }
  }
}

void RunStartup(Scenario& scenario, const door::CommandLine& commandLine) {
  door::DoorContext& ctx = scenario.ctx;
  try {
    const door::DoorConfig config = door::DoorStartup(ctx, commandLine);
    CheckCallerRecord(ctx);
    fuzz::Check(config.lines.size() == 7 || config.lines.size() == 8,
                "DoorStartup kept " + std::to_string(config.lines.size()) + " configuration lines");
    fuzz::Check(ctx.ComPort == 0 || ctx.Link().IsOpen(), "a remote caller without an open link");
    try {
      const std::string turns = game::TurnsPerDayFromConfig(ctx, config);
      fuzz::Check(turns.size() == 1 && turns[0] >= '1' && turns[0] <= '9',
                  "turns per day " + fuzz::Printable(turns));
    } catch (const door::DoorError& error) {
      fuzz::Check(error.Number() == 5 || error.Number() == 62,
                  "the turns-per-day line raised " + std::to_string(error.Number()));
    }
  } catch (const door::DoorError& error) {
    fuzz::Check(door::ErrorMessage(error.Number()) != "An unexpected FATAL error has occurred.",
                "start-up raised the unlisted error " + std::to_string(error.Number()));
  } catch (const door::ProgramEnd& end) {
    fuzz::Check(end.status != 0, "start-up ended the program with status 0");
    const std::string log = scenario.dir.Read("ERROR.LOG");
    fuzz::Check(log.find("Command Line: TAVI.CFG") != std::string::npos,
                "the fatal path left no record in ERROR.LOG");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("startup", [&] {
    fuzz::InputReader input(data, size);
    const std::string dropName = kDropNames[input.Byte() % kDropNameCount];
    const uint8_t flags = input.Byte();
    const std::string_view config = input.Section();
    const std::string_view dropFile = input.Section();
    const std::string_view assignments = input.Section();

    ParseAsEveryFormat(fuzz::SplitLines(dropFile));
    int pair[2];
    fuzz::Check(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, "socketpair failed");
    {
      Scenario scenario(door::WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
      const TemporaryEnvironment environment(assignments);
      {
        // The %NAME% expansion with the variables given here: it always ends, and grows
        // the text by at most 64 values.
        std::string text(config);
        const size_t before = text.size();
        size_t longest = 0;
        door::ExpandEnvironment(text, [&](const std::string& name) -> std::optional<std::string> {
          const char* value = std::getenv(name.c_str());
          if (value == nullptr) return std::nullopt;
          longest = std::max(longest, std::string_view(value).size());
          return std::string(value);
        });
        fuzz::Check(text.size() <= before + door::kMaxExpansions * longest,
                    "the expansion grew beyond 64 values");
      }
      scenario.console.SetHasTerminal((flags & 1) != 0);
      scenario.ctx.linkOpeners.stdio = [] { return std::make_unique<door::testing::FakeLink>(); };
      const bool named = (flags & 4) != 0;
      const bool bbsDev = named || door::DropFileKindFromPath(dropName) == door::DropFileKind::BbsDev;
      scenario.dir.Write("tavi.cfg", std::string(config));
      scenario.dir.Write(dropName, WithSafeHandle(dropFile, bbsDev ? 3 : 2, pair[0]));
      std::optional<ScopedBbsDevVariable> variable;
      if (named) variable.emplace((scenario.dir.Path() / dropName).string());
      std::vector<std::string> args = {"tavi.cfg"};
      if (flags & 2) args.push_back("/FD");
      // Serial ports name devices that are not there: opening one fails, as a missing
      // port does, and never touches a real line of this machine.
      for (int port = 1; port <= 4; ++port) {
        args.push_back("/COM" + std::to_string(port) + "=" + scenario.dir.Path().string() +
                       "/no-such-tty" + std::to_string(port));
      }
      RunStartup(scenario, door::ParseCommandLine(args));
    }
    // The door owned the descriptor only if it opened the link; either way it is closed now
    // or still ours.
    if (IsOpenDescriptor(pair[0])) close(pair[0]);
    close(pair[1]);
  });
  return 0;
}
