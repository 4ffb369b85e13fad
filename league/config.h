// The configuration file of tavi-league: one "KEY = VALUE" a line; blank lines and lines
// whose first non-blank character is '#' are ignored. Keys are matched without regard
// to case, values are taken as written (blanks around them dropped). Relative paths are
// taken from the configuration file's folder.
//
//   role      board | hub
//   league    the league's number (1-65535)
//   board     this system's number (1-65535)
//   name      the board name shown in the tables (1-30 printable bytes)
//   data      board: the game's data directory; hub: where the league table goes
//   key       this system's secret key file (made by tavi-league keygen)
//   outbound  board: the mailer's folder for files to the hub;
//             hub: the pattern of each member's, with %BOARD% for its number
//   inbound   board: the folder the mailer puts the hub's files in;
//             hub: each member's, %BOARD% for its number, or one folder for all
//   hubkey    board only: the hub's public key file
//   member    hub only, one line a board: "member = NUMBER PUBLICKEYFILE", at most
//             kMaxLeagueMembers
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace league {

enum class Role { Board, Hub };

// A configuration that cannot be used; what() names the file and line.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Member {
  int board = 0;
  std::string keyPath;
  int line = 0;  // where it was given, for messages
};

struct Config {
  std::string path;  // the configuration file
  Role role = Role::Board;
  int league = 0;
  int board = 0;
  std::string name;
  std::string data;
  std::string key;
  std::string outbound;
  std::string inbound;
  std::string hubkey;
  std::vector<Member> members;
  // The lines of the key settings, for messages about the files they name.
  int keyLine = 0;
  int hubkeyLine = 0;
};

inline constexpr std::string_view kBoardPattern = "%BOARD%";

// The most members a hub takes: every board number but its own. A board's number is 16
// bits in the packet format (1-65535), as a node's number is in an FTN address, so a
// league can number its boards after their nodes. What a hub's run costs grows with its
// members about linearly (docs/PERFORMANCE.md).
inline constexpr size_t kMaxLeagueMembers = 65534;
// The most bytes of a configuration file: the longest member lines of that many members.
inline constexpr size_t kMaxConfigBytes = 8 * 1024 * 1024;

// Parses the text of the configuration file at `path` (relative paths are taken from
// its folder). Raises ConfigError "PATH:LINE: what is wrong" (a missing key names the
// file alone).
Config ParseConfig(std::string_view text, const std::string& path);
// `pattern` with every %BOARD% replaced by the board number.
std::string ForBoard(const std::string& pattern, int board);
// "PATH:LINE: what" for messages about a setting.
std::string AtLine(const Config& config, int line, const std::string& what);

}  // namespace league
