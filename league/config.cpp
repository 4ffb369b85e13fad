/*
 * Turns the text of a league configuration into a Config, or raises a ConfigError at the first
 * thing wrong. ParseConfig lets SettingsReader work through the lines, then looks for missing
 * keys, and last applies the rules of the role through CheckBoard or CheckHub. These checks wait
 * for the end of the text because keys may come in any order. The reader fills the Config directly
 * and remembers line numbers, so that later messages can still point at the line concerned.
 */
#include "league/config.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "door/core/line_splitter.h"
#include "door/core/util.h"
#include "league/packet.h"

namespace league {
namespace {

// The blanks around a key, a value and a line: the blank and the tab.
constexpr std::string_view kBlanks = " \t";

// The keys as messages name them; a line's key is matched without regard to case.
constexpr std::array<std::string_view, 10> kKeys = {
    "role", "league", "board", "name", "data", "key", "outbound", "inbound", "hubkey", "member"};
// The keys every configuration gives.
constexpr std::array<std::string_view, 8> kRequired = {"role", "league", "board",    "name",
                                                       "data", "key",    "outbound", "inbound"};

// Returns the spelling from kKeys, not the one written, so "Role" and "ROLE" both end up as "role"
// and count as the same key. The view points into a constant table and stays valid.
std::optional<std::string_view> KnownKey(std::string_view written) {
  const std::string upper = door::UpperAscii(written);
  for (const std::string_view key : kKeys) {
    if (door::UpperAscii(key) == upper) return key;
  }
  return std::nullopt;
}

std::optional<int> SmallNumber(std::string_view text) {
  // The limit is checked on the 64-bit value, before it is narrowed to int. Text that is no number
  // and a number too large both give an empty result; the caller words the message.
  const std::optional<int64_t> value = DecimalNumber(text, 5);
  if (!value || *value > kMaxNumber) return std::nullopt;
  return static_cast<int>(*value);
}

// "/etc/league.cfg" gives "/etc", "league.cfg" gives "." and "/league.cfg" gives "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads the settings line by line into a configuration, remembering where each key was
// given; raises at the first line that is wrong.
class SettingsReader {
 public:
  // The folder is worked out here once, so config.path must be set before the reader is made.
  explicit SettingsReader(Config& config) : config_(config), folder_(FolderOf(config.path)) {}

  void Read(std::string_view text) {
    const door::SplitText split = door::SplitBoundedText(text, {.endOfFileMark = false});
    for (const std::string& written : split.lines) {
      // Blank and comment lines are counted too, so the numbers in messages match the file.
      ++line_;
      const std::string setting = door::Trim(written, kBlanks);
      // Only a "#" at the start makes a comment; "name = Fox #1" keeps its "#1".
      if (setting.empty() || setting[0] == '#') continue;
      ReadLine(setting);
    }
  }

  // The line a key was given at; 0 when it was not.
  int LineOf(std::string_view key) const {
    // Lines count from 1, which leaves 0 free for "not given". For the repeatable member key this
    // is the last such line.
    const auto at = seen_.find(std::string(key));
    return at == seen_.end() ? 0 : at->second;
  }

 private:
  // Names the line being read, so it fits only while Read is running; the later checks pass their
  // own line to AtLine.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ConfigError(AtLine(config_, line_, what));
  }

  void ReadLine(const std::string& setting) {
    if (std::any_of(setting.begin(), setting.end(), [](char c) {
          // Without the cast, bytes from 128 up could be negative where char is signed and be
          // taken for control characters.
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 32 && byte != '\t') || byte == 127;
        })) {
      Fail("a control character");
    }
    // The first "=" divides the line; any further one belongs to the value, so "name = A=B" gives
    // "A=B".
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) Fail("not KEY = VALUE");
    const std::string written = door::Trim(std::string_view(setting).substr(0, equals), kBlanks);
    const std::string value = door::Trim(std::string_view(setting).substr(equals + 1), kBlanks);
    const std::optional<std::string_view> key = KnownKey(written);
    if (!key) Fail("unknown key \"" + written + "\"");
    const std::string name(*key);
    // Every key but member may stand once only; ApplyMember looks for repeated board numbers
    // itself.
    if (name != "member" && seen_.count(name) != 0) {
      Fail(name + " is given twice (first at line " + std::to_string(seen_[name]) + ")");
    }
    seen_[name] = line_;
    if (value.empty()) Fail(name + " has no value");
    Apply(name, value);
  }

  // A relative path starts from the configuration file's folder, not the current one, so a run
  // from cron finds the same files: "keys/a" in /etc/league.cfg is "/etc/keys/a".
  std::string PathValue(std::string_view value) const {
    return !value.empty() && value[0] == '/' ? std::string(value)
                                             : folder_ + "/" + std::string(value);
  }

  // Keys without a branch of their own are taken as paths, and ApplyPath's last branch takes
  // whatever is left as hubkey. A new entry in kKeys therefore needs its branch here or there.
  void Apply(const std::string& key, const std::string& value) {
    if (key == "role") {
      ApplyRole(value);
    } else if (key == "league" || key == "board") {
      const std::optional<int> n = SmallNumber(value);
      if (!n) Fail(key + " must be a number from 1 to " + std::to_string(kMaxNumber));
      (key == "league" ? config_.league : config_.board) = *n;
    } else if (key == "name") {
      if (value.size() > kMaxBoardName) {
        Fail("name is longer than " + std::to_string(kMaxBoardName) + " bytes");
      }
      // It goes into every packet: only what a packet's name can carry (no control byte at
      // all, where the line itself allows a tab).
      if (DecodeName(EncodeName(value)) != value) {
        Fail(std::string("name: ") +
             (value.find('\t') != std::string::npos ? "a tab" : "a control byte") +
             " cannot travel in a packet");
      }
      config_.name = value;
    } else if (key == "member") {
      ApplyMember(value);
    } else {
      ApplyPath(key, PathValue(value));
    }
  }

  void ApplyRole(const std::string& value) {
    const std::string role = door::UpperAscii(value);
    if (role == "BOARD") {
      config_.role = Role::Board;
    } else if (role == "HUB") {
      config_.role = Role::Hub;
    } else {
      Fail("role must be board or hub");
    }
  }

  void ApplyPath(const std::string& key, std::string path) {
    if (key == "data") {
      config_.data = std::move(path);
    } else if (key == "key") {
      config_.key = std::move(path);
      config_.keyLine = line_;
    } else if (key == "outbound") {
      config_.outbound = std::move(path);
    } else if (key == "inbound") {
      config_.inbound = std::move(path);
    } else {  // hubkey
      config_.hubkey = std::move(path);
      // The line is kept because the key file is opened only later; ReceiveOnBoard hands it to
      // PublicKeyAt along with the path.
      config_.hubkeyLine = line_;
    }
  }

  // "12 my keys/a.pub" gives board 12 and the path "my keys/a.pub": only the first blank divides.
  // The value comes in trimmed, so a blank found here always has a path after it.
  void ApplyMember(std::string_view value) {
    const size_t blank = value.find_first_of(kBlanks);
    const std::optional<int> board = SmallNumber(value.substr(0, blank));
    if (!board || blank == std::string_view::npos) {
      Fail("member must be a board number (1-" + std::to_string(kMaxNumber) +
           ") and its public key file");
    }
    if (!memberNumbers_.insert(*board).second) {
      Fail("member " + std::to_string(*board) + " is given twice");
    }
    // Tested after the insertion, so exactly kMaxLeagueMembers members pass and the next one
    // fails.
    if (memberNumbers_.size() > kMaxLeagueMembers) {
      Fail("more than " + std::to_string(kMaxLeagueMembers) + " members");
    }
    config_.members.push_back({*board, PathValue(door::Trim(value.substr(blank), kBlanks)), line_});
  }

  Config& config_;
  const std::string folder_;
  std::map<std::string, int> seen_;  // key -> line
  std::set<int> memberNumbers_;
  int line_ = 0;
};

// A board: no member lines, the hub's key, one folder each way.
void CheckBoard(const Config& config, const SettingsReader& settings) {
  if (const int line = settings.LineOf("member")) {
    throw ConfigError(AtLine(config, line, "member lines are for a hub (role = hub)"));
  }
  if (settings.LineOf("hubkey") == 0) {
    throw ConfigError(config.path + ": no hubkey = ... line (a board needs the hub's key)");
  }
  for (const auto& [key, folder] :
       {std::pair<const char*, const std::string&>{"outbound", config.outbound},
        {"inbound", config.inbound}}) {
    // Send writes to a board's outbound folder as it is given, without ForBoard, so the pattern
    // would end up in the folder's name.
    if (folder.find(kBoardPattern) != std::string::npos) {
      throw ConfigError(
          AtLine(config, settings.LineOf(key), std::string(key) + ": %BOARD% is for a hub"));
    }
  }
}

// A hub: its members, a folder of its own to each of them, no hub key of its own.
void CheckHub(const Config& config, const SettingsReader& settings) {
  if (const int line = settings.LineOf("hubkey")) {
    throw ConfigError(AtLine(config, line, "hubkey is for a board (role = board)"));
  }
  if (config.members.empty()) {
    throw ConfigError(config.path + ": no member = ... line (a hub needs its boards)");
  }
  // Only outbound must hold the pattern; inbound is accepted with or without it.
  if (config.outbound.find(kBoardPattern) == std::string::npos) {
    throw ConfigError(AtLine(config, settings.LineOf("outbound"),
                             "outbound must hold %BOARD%: each member has its own folder"));
  }
  for (const Member& member : config.members) {
    // Checked here and not in ApplyMember, because the board line may come after the member lines.
    if (member.board == config.board) {
      throw ConfigError(AtLine(config, member.line, "a member has the hub's own number"));
    }
  }
}

}  // namespace

std::string AtLine(const Config& config, int line, const std::string& what) {
  return config.path + ":" + std::to_string(line) + ": " + what;
}

// Replaces each occurrence: "out/%BOARD%/b%BOARD%" for board 12 gives "out/12/b12". The search
// goes on behind the inserted number, and a text without the pattern comes back unchanged.
std::string ForBoard(const std::string& pattern, int board) {
  std::string text = pattern;
  const std::string number = std::to_string(board);
  for (size_t at = text.find(kBoardPattern); at != std::string::npos;
       at = text.find(kBoardPattern, at + number.size())) {
    text.replace(at, kBoardPattern.size(), number);
  }
  return text;
}

Config ParseConfig(std::string_view text, const std::string& path) {
  Config config;
  config.path = path;
  SettingsReader settings(config);
  settings.Read(text);
  // Of several missing keys the first in kRequired's order is reported. Passing this loop also
  // means that the role tested below was really given.
  for (const std::string_view key : kRequired) {
    if (settings.LineOf(key) == 0) {
      throw ConfigError(path + ": no " + std::string(key) + " = ... line");
    }
  }
  if (config.role == Role::Board) {
    CheckBoard(config, settings);
  } else {
    CheckHub(config, settings);
  }
  return config;
}

}  // namespace league
