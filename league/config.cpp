/*
 * Turns the text of a configuration file into a checked Config or raises ConfigError. ParseConfig
 * reads line by line, trimming, splitting at the equals sign and storing each value, while it
 * notes the line each key came from. Rules that involve several keys wait until all lines are
 * read, so the lines may come in any order. The small helpers above it handle blanks, case,
 * numbers and folders, and ForBoard later fills the board number into a folder pattern.
 */
#include "league/config.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "league/packet.h"

namespace league {
namespace {

// Returns a view into the caller's text, valid only while that text lives. A carriage return is
// dropped at the end only, which lets files with CRLF line ends parse.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Changes ASCII letters only, whatever the locale. ParseConfig applies it to keys and to the role
// value; a board name keeps its case.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Accepts plain decimal digits without sign, blank or leading zero, so zero itself is refused too.
// At most five digits are converted, which keeps the sum far inside an int before the check
// against kMaxNumber.
std::optional<int> SmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 || text[0] == '0') return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxNumber) return std::nullopt;
  return value;
}

// Gives "." for "league.cfg", "/" for "/league.cfg" and "/etc" for "/etc/league.cfg".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const std::set<std::string>& Keys() {
  static const std::set<std::string> keys = {"role", "league",   "board",   "name",   "data",
                                             "key",  "outbound", "inbound", "hubkey", "member"};
  return keys;
}

}  // namespace

std::string AtLine(const Config& config, int line, const std::string& what) {
  return config.path + ":" + std::to_string(line) + ": " + what;
}

std::string ForBoard(const std::string& pattern, int board) {
  std::string text = pattern;
  const std::string number = std::to_string(board);
  // The search goes on behind the inserted number. With board 12, "/out/%BOARD%/b%BOARD%" becomes
  // "/out/12/b12"; a pattern without the mark comes back unchanged.
  for (size_t at = text.find(kBoardPattern); at != std::string::npos;
       at = text.find(kBoardPattern, at + number.size())) {
    text.replace(at, kBoardPattern.size(), number);
  }
  return text;
}

Config ParseConfig(std::string_view text, const std::string& path) {
  Config config;
  config.path = path;
  const std::string folder = FolderOf(path);
  // A value starting with "/" is kept as it is. Others are put behind the configuration file's
  // folder, so the working directory of the run matters only when the configuration path is itself
  // relative.
  const auto pathValue = [&](std::string_view value) {
    return !value.empty() && value[0] == '/' ? std::string(value)
                                             : folder + "/" + std::string(value);
  };
  std::map<std::string, int> seen;  // key -> line
  std::set<int> memberNumbers;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    ++number;
    const auto fail = [&](const std::string& what) {
      throw ConfigError(AtLine(config, number, what));
    };
    // A '#' further along a line is part of the value. Skipped lines have been counted already, so
    // the line numbers in messages match an editor's.
    if (line.empty() || line[0] == '#') continue;
    // The cast to unsigned matters where char is signed: bytes from 128 up, as in UTF-8 names,
    // would otherwise be negative and count as control characters. Tabs may stand inside a line.
    if (std::any_of(line.begin(), line.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 32 && byte != '\t') || byte == 127;
        })) {
      fail("a control character");
    }
    // The first equals sign splits the line, so a value may hold more of them: "name = A=B" gives
    // the name "A=B".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) fail("not KEY = VALUE");
    const std::string key = Lower(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // Unknown keys stop here, which is what lets the last else branch below take whatever is left
    // as a member line.
    if (Keys().count(key) == 0) fail("unknown key \"" + key + "\"");
    if (key != "member" && seen.count(key) != 0) {
      fail(key + " is given twice (first at line " + std::to_string(seen[key]) + ")");
    }
    // For member, the one key that may repeat, this keeps the line of the last one given.
    seen[key] = number;
    if (value.empty()) fail(key + " has no value");
    if (key == "role") {
      const std::string role = Lower(value);
      if (role == "board") {
        config.role = Role::Board;
      } else if (role == "hub") {
        config.role = Role::Hub;
      } else {
        fail("role must be board or hub");
      }
    } else if (key == "league" || key == "board") {
      const std::optional<int> n = SmallNumber(value);
      if (!n) fail(key + " must be a number from 1 to " + std::to_string(kMaxNumber));
      (key == "league" ? config.league : config.board) = *n;
    } else if (key == "name") {
      if (value.size() > kMaxBoardName) {
        fail("name is longer than " + std::to_string(kMaxBoardName) + " bytes");
      }
      config.name = std::string(value);
    } else if (key == "data") {
      config.data = pathValue(value);
    } else if (key == "key") {
      config.key = pathValue(value);
      config.keyLine = number;
    } else if (key == "outbound") {
      config.outbound = pathValue(value);
    } else if (key == "inbound") {
      config.inbound = pathValue(value);
    } else if (key == "hubkey") {
      config.hubkey = pathValue(value);
      config.hubkeyLine = number;
    } else {  // member
      // The value is already trimmed, so a blank found here has a path behind it. "12 keys/12.pub"
      // splits into board 12 and "keys/12.pub"; a number alone has no blank and is refused.
      const size_t blank = value.find_first_of(" \t");
      const std::optional<int> board = SmallNumber(value.substr(0, blank));
      if (!board || blank == std::string_view::npos) {
        fail("member must be a board number (1-" + std::to_string(kMaxNumber) +
             ") and its public key file");
      }
      if (!memberNumbers.insert(*board).second) {
        fail("member " + std::to_string(*board) + " is given twice");
      }
      // Checked after the insertion, so exactly kMaxMembers members are still accepted.
      if (memberNumbers.size() > kMaxMembers) {
        fail("more than " + std::to_string(kMaxMembers) + " members");
      }
      config.members.push_back({*board, pathValue(Trimmed(value.substr(blank))), number});
    }
  }

  const auto missing = [&](const std::string& what) { throw ConfigError(path + ": " + what); };
  for (const char* key :
       {"role", "league", "board", "name", "data", "key", "outbound", "inbound"}) {
    if (seen.count(key) == 0) missing(std::string("no ") + key + " = ... line");
  }
  // From here on each role refuses the other's keys instead of ignoring them. A board may not use
  // %BOARD% in either folder, while a hub must have it in outbound and may choose for inbound.
  if (config.role == Role::Board) {
    if (seen.count("member") != 0) {
      throw ConfigError(AtLine(config, seen["member"], "member lines are for a hub (role = hub)"));
    }
    if (seen.count("hubkey") == 0) missing("no hubkey = ... line (a board needs the hub's key)");
    for (const char* key : {"outbound", "inbound"}) {
      if (std::string(key) == "outbound"
              ? config.outbound.find(kBoardPattern) != std::string::npos
              : config.inbound.find(kBoardPattern) != std::string::npos) {
        throw ConfigError(AtLine(config, seen[key], std::string(key) + ": %BOARD% is for a hub"));
      }
    }
  } else {
    if (seen.count("hubkey") != 0) {
      throw ConfigError(AtLine(config, seen["hubkey"], "hubkey is for a board (role = board)"));
    }
    if (config.members.empty()) missing("no member = ... line (a hub needs its boards)");
    if (config.outbound.find(kBoardPattern) == std::string::npos) {
      throw ConfigError(AtLine(config, seen["outbound"],
                               "outbound must hold %BOARD%: each member has its own folder"));
    }
    // This has to wait until the end, as the board line may follow the member lines.
    for (const Member& member : config.members) {
      if (member.board == config.board) {
        throw ConfigError(AtLine(config, member.line, "a member has the hub's own number"));
      }
    }
  }
  return config;
}

}  // namespace league
