/*
 * Keeps the sequence numbers between runs as lines of text. ReadState hands each line to ReadLine,
 * which fills the one State, and a single bad line fails the whole read. WriteState puts out the
 * same forms, boards in ascending number. MendState has to run before NextSequence, which counts
 * on from the last number sent however far ahead of the clock it is.
 */
#include "league/state.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "door/core/error_numbers.h"
#include "door/core/line_splitter.h"
#include "door/files/file_ops.h"
#include "league/files.h"
#include "league/packet.h"

namespace league {
namespace {

// A line of each member of the largest league, with the longest name.
constexpr size_t kMaxStateBytes = 8 * 1024 * 1024;
// Eighteen digits fit an int64_t with room to spare, so adding one to a number read from the file
// cannot overflow.
constexpr size_t kMaxStateDigits = 18;

// The blank-separated fields of a line, or nothing when two blanks meet or one ends it.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank == std::string_view::npos ? blank : blank - start));
    // An empty field gives up the whole line: "hub  5" with two blanks yields no fields, and
    // neither does an empty line, so ReadLine's counts refuse both.
    if (fields.back().empty()) return {};
    if (blank == std::string_view::npos) return fields;
    start = blank + 1;
  }
}

// One line into the state; false when it is none of the state's lines.
bool ReadLine(std::string_view line, State& state) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() == 2 && (fields[0] == "sent" || fields[0] == "hub")) {
    const std::optional<int64_t> value = DecimalNumber(fields[1], kMaxStateDigits);
    if (!value) return false;
    (fields[0] == "sent" ? state.sent : state.hub) = *value;
    return true;
  }
  if ((fields.size() != 3 && fields.size() != 4) || fields[0] != "board") return false;
  const std::optional<int64_t> board = DecimalNumber(fields[1], 5);
  const std::optional<int64_t> last = DecimalNumber(fields[2], kMaxStateDigits);
  if (!board || *board > kMaxNumber || !last) return false;
  // Makes the entry when the board is new; a second line for the same board overwrites the number.
  // A false further down leaves the entry half filled, which does no harm because ReadState then
  // throws the state away.
  TakenFrom& taken = state.boards[static_cast<int>(*board)];
  taken.last = *last;
  if (fields.size() == 4) {
    const std::optional<std::string> name = DecodeName(fields[3]);
    if (!name || name->empty() || name->size() > kMaxBoardName) return false;
    taken.name = *name;
  }
  return true;
}

std::string Said(int64_t from, int64_t to, const std::string& what) {
  return std::string(kStateName) + ": " + what + " " + std::to_string(from) +
         " is more than a day ahead of the clock; set to " + std::to_string(to);
}

}  // namespace

State ReadState(const std::string& path) {
  State state;
  struct stat facts {};
  // Only a path that does not exist counts as an empty state. lstat does not follow links, so a
  // link to nowhere goes on to the read instead of passing for a first run, as does any other
  // lstat failure.
  if (lstat(path.c_str(), &facts) != 0 && errno == ENOENT) return state;
  std::string why;
  const std::optional<std::string> bytes = ReadBounded(path, kMaxStateBytes, why);
  if (!bytes) throw LeagueError(path + ": " + why);
  int line = 0;
  for (const std::string& text : door::SplitBoundedText(*bytes, {.endOfFileMark = false}).lines) {
    ++line;
    if (!ReadLine(text, state)) {
      throw LeagueError(path + ":" + std::to_string(line) +
                        ": damaged (not \"NAME NUMBER\"); the sequence numbers cannot be trusted");
    }
  }
  return state;
}

void WriteState(const std::string& path, const State& state) {
  std::string bytes;
  // A zero is left out, as a missing line reads back as zero.
  if (state.sent != 0) bytes += "sent " + std::to_string(state.sent) + "\n";
  if (state.hub != 0) bytes += "hub " + std::to_string(state.hub) + "\n";
  for (const auto& [board, taken] : state.boards) {
    bytes += "board " + std::to_string(board) + " " + std::to_string(taken.last);
    // Encoded, since a plain blank in the name would split it into two fields.
    if (!taken.name.empty()) bytes += " " + EncodeName(taken.name);
    bytes += "\n";
  }
  try {
    door::ReplaceFile(path, bytes);
  } catch (const door::DoorError& error) {
    throw LeagueError(path + ": " + error.what());
  }
}

std::vector<std::string> MendState(State& state, int64_t utcSeconds) {
  std::vector<std::string> said;
  const int64_t most = utcSeconds + kMostSecondsAhead;
  // The test is >= here and > for numbers taken, because what counts is the next number sent. With
  // the clock at 1000000 the limit is 1086400: a last sent of 1086400 would make the next 1086401,
  // one too far, so it goes back to 1000000. A number taken may stand at 1086400 itself.
  if (state.sent >= most) {
    said.push_back(Said(state.sent, utcSeconds, "the last sequence sent,"));
    state.sent = utcSeconds;
  }
  if (state.hub > most) {
    said.push_back(Said(state.hub, most, "the hub's last sequence taken,"));
    state.hub = most;
  }
  for (auto& [board, taken] : state.boards) {
    if (taken.last <= most) continue;
    said.push_back(
        Said(taken.last, most, "board " + std::to_string(board) + "'s last sequence taken,"));
    taken.last = most;
  }
  return said;
}

int64_t NextSequence(const State& state, int64_t utcSeconds) {
  // With 500 sent and the clock at 1000 this gives 1000; a second packet within that second gives
  // 1001.
  return std::max(state.sent + 1, utcSeconds);
}

}  // namespace league
