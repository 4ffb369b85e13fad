// Door start-up: the command line, the configuration file, the drop file and the
// caller's link.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace door {

class DoorContext;

struct CommandLine {
  std::string configPath;            // the first argument, exactly as given
  bool fossil = false;               // "/FD": accepted, no effect on Linux
  bool stdioLink = false;            // "/STDIO": stdin/stdout are the caller's link
  std::string comDevice[5];          // "/COM1=/dev/ttyUSB0": device of COM1..COM4
  std::vector<std::string> unknown;  // switches not recognised (kept for the log)
};

// Parses argv[1..]; switches match without regard to case (device paths keep theirs).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Expands %NAME% references in place; stops after 64 expansions so a variable that
// refers to itself cannot loop for ever. `getenv` is replaceable for tests.
void ExpandEnvironment(std::string& text);

// What DoorStartup leaves for the start-up code: the configuration lines read (1..8;
// line 8 may be missing, which the reader of line 8 raises as error 62).
struct DoorConfig {
  std::vector<std::string> lines;
};

// Reads configuration lines 1-7, the drop file, fills the caller record and opens the
// caller's link. Raises numbered errors (53 missing file with its path in EditText, 62
// short file). Local mode without a terminal is a fatal error record.
DoorConfig DoorStartup(DoorContext& ctx, const CommandLine& commandLine);

}  // namespace door
