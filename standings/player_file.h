// The player file TAVIPLAY.DAT: its record layout as pure functions, and the few
// operations on the file itself, each one open-work-close under the file's lock.
//
// Layout (columns count from 1, every line ends with CR LF):
//   header, 56 characters: month code (1-4), last month's high name (5-24) and score
//   (25-30), all-time high name (31-50) and score (51-56);
//   player record, 275 characters: name (1-20), 31 day slots of 5 characters (day d at
//   5d+16..5d+20: one hands digit, then a 4-column right-justified day total), and 100
//   reserved characters (176-275) that are carried unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/line_splitter.h"
#include "door/ports/clock.h"

namespace door {
class DoorContext;
}

namespace standings {

inline constexpr const char* kPlayerFileName = "TAVIPLAY.DAT";
inline constexpr size_t kHeaderLength = 56;
inline constexpr size_t kRecordLength = 275;
inline constexpr size_t kNameLength = 20;
inline constexpr int kDaySlots = 31;
// Header plus 50 player records: the most lines the file may hold.
inline constexpr int kMostLines = 51;
// The longest line the file may hold: a player record (the header is shorter).
inline constexpr size_t kLongestPlayerLine = kRecordLength;

// The file as lines: line 1 is the header, the rest are player records in file order.
struct PlayerFile {
  std::string header;
  std::vector<std::string> records;
};

// The header's fields (shorter headers give shorter or empty fields).
struct HeaderFields {
  std::string monthCode;       // 1-4
  std::string lastMonthName;   // 5-24
  std::string lastMonthScore;  // 25-30
  std::string allTimeName;     // 31-50
  std::string allTimeScore;    // 51-56
};

// --- Pure layout functions.

// A number as two digits, with a leading zero below 10 ("07"; line and day numbers).
std::string TwoDigits(int n);

// "MMYY" of a date: March 1995 gives "0395".
std::string MonthCode(const door::WallTime& date);
// The header a new file starts with.
std::string DefaultHeader(const std::string& monthCode);
// Month code, last month's name (20) and score (6), all-time name (20) and score (6).
std::string BuildHeader(const std::string& monthCode, const std::string& lastMonthName,
                        const std::string& lastMonthScore, const std::string& allTimeName,
                        const std::string& allTimeScore);
HeaderFields SplitHeader(const std::string& header);
// "YYYY-MM" of the header's month code ("0326" is 2026-03); "" when the code is not two
// digits of a month 01-12 and two of a year.
std::string HeaderMonth(const std::string& header);

// Columns [first, first + width) counted from 1; what lies beyond the text is missing.
std::string Columns(std::string_view text, int first, int width);

// A caller name as the file keys it: upper-cased (a to z only), control characters
// (0-31, 127) made blanks so that no name can break a line of the file.
std::string RecordName(std::string_view name);
// A new record: the record name of the caller's 20-character name and 255 "0".
std::string NewRecord(std::string_view userName);

// The hands digit of day d (column 5d+16) read as a number; 0 when missing.
int HandsOnDay(std::string_view record, int day);
// The day total of day d (columns 5d+17..5d+20) exactly as stored.
std::string DayTotalText(std::string_view record, int day);
// The day total of day d read as a number.
int DayScore(std::string_view record, int day);
// The record with day d's slot replaced by the hands digit and the 4-column total. A
// record shorter than 275 characters is first padded with "0"; everything outside the
// slot is kept. Raises error 5 for a day outside 1..31 or a slot text of the wrong size.
std::string ReplaceDaySlot(std::string_view record, int day, const std::string& handsDigit,
                           const std::string& dayTotal);

// Numbers of the wide fields (month totals, net scores): the reading rules of
// TextNumber (leading codes 0-32 skipped, an optional "-", digits up to the first
// non-digit) without its 16-bit wrap-around.
int64_t WideNumber(std::string_view text);
// A month total or net score as its 6-column field shows it; values beyond the range are
// clamped (at most 999999, at least -99999) so that no wrapped or cut value appears.
std::string SixColumnField(int64_t net);

// Lines end with CR LF; a final line without one still counts (a CR at its end goes),
// and a bare LF ends a line too; a DOS end-of-file mark is text like any other byte.
// Empty text raises error 62 ("Input past end."): there is no header. A text beyond what
// the file may hold (a 52nd line, or a line longer than 275 characters) is a damaged
// file: error 9 ("Subscript out of range."), whose record names the file and the damage.
PlayerFile ParsePlayerFile(const std::string& bytes);
// How the file's lines are cut: the rules above, at most 51 lines of at most 275
// characters, the text ending at the first longer line.
door::LineRules PlayerFileLineRules();
// The file of lines cut by PlayerFileLineRules: the errors of ParsePlayerFile.
PlayerFile PlayerFileFromText(door::SplitText text);
// The header and every record, each followed by CR LF.
std::string FormatPlayerFile(const PlayerFile& file);

// --- File operations. Each runs inside door::WithLockRetry, puts the file name into
// EditText before its open, and holds the lock on TAVIPLAY.LCK for its whole step.

// True when TAVIPLAY.DAT exists in the working directory.
bool PlayerFileExists();
// Creates the file with the default header of `monthCode` unless it exists (decided
// under the exclusive lock, so two nodes never both create it). True when it created it.
bool CreatePlayerFileIfMissing(door::DoorContext& ctx, const std::string& monthCode);
// Reads the whole file under a shared lock, no further than the 51 lines of 275
// characters it may hold (a damaged file is error 9, as ParsePlayerFile says).
PlayerFile ReadPlayerFile(door::DoorContext& ctx);
// The one reader of the file, for the steps here and for the league's send: the file at
// `path` read no further than PlayerFileLineRules need, so a file of any size costs
// the lines it may hold and one buffer beyond them (the errors of PlayerFileFromText,
// and of door::ReadBoundedDataFile's open). The caller holds the lock on its lock file.
PlayerFile ReadPlayerFileAt(const std::string& path);
// One read-modify-write under the exclusive lock, from the read to the replace: `change`
// gets the fresh file and returns true when it changed it, and the file is then replaced
// as a whole (a crash leaves the old file or the new one). `change` may run again from
// its start after a lock retry, so it must not keep effects of an earlier run.
void UpdatePlayerFile(door::DoorContext& ctx, const std::function<bool(PlayerFile&)>& change);

}  // namespace standings
