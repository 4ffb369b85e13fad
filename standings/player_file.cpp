/*
 * Converts the player file between bytes and a PlayerFile, and runs the steps that create, read
 * and rewrite it. Text from a string or from disk is cut into lines by the same rules, and both
 * routes meet in PlayerFileFromText, which rejects damaged or empty text. The column functions
 * then work on the header and record strings with positions counted from 1. UpdatePlayerFile joins
 * the two halves: it reads, lets the callback alter the header or records, and writes the
 * formatted result while one exclusive lock is held.
 */
#include "standings/player_file.h"

#include <algorithm>

#include "door/core/line_splitter.h"
#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/lock_retry.h"

namespace standings {

std::string TwoDigits(int n) {
  std::string text = door::NumberText(n);
  return text.size() < 2 ? "0" + text : text;
}

std::string MonthCode(const door::WallTime& date) {
  return TwoDigits(date.month) + TwoDigits(date.year % 100);
}

std::string DefaultHeader(const std::string& monthCode) {
  return BuildHeader(monthCode, "nobody", "0", "Lumo Vartell", "30000");
}

std::string BuildHeader(const std::string& monthCode, const std::string& lastMonthName,
                        const std::string& lastMonthScore, const std::string& allTimeName,
                        const std::string& allTimeScore) {
  // The widths 4 + 20 + 6 + 20 + 6 make the 56 columns and must stay in step with the start
  // columns in SplitHeader: 1, 5, 25, 31 and 51.
  return door::LeftJustify(monthCode, 4) + door::LeftJustify(lastMonthName, kNameLength) +
         door::RightJustify(lastMonthScore, 6) + door::LeftJustify(allTimeName, kNameLength) +
         door::RightJustify(allTimeScore, 6);
}

HeaderFields SplitHeader(const std::string& header) {
  return HeaderFields{Columns(header, 1, 4), Columns(header, 5, 20), Columns(header, 25, 6),
                      Columns(header, 31, 20), Columns(header, 51, 6)};
}

std::string HeaderMonth(const std::string& header) {
  const std::string code = SplitHeader(header).monthCode;
  const bool digits = code.size() == 4 && std::all_of(code.begin(), code.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return {};
  const std::string month = code.substr(0, 2);
  // Both sides are two digits, so comparing text orders them as numbers: "00" and "13" are turned
  // away.
  if (month < "01" || month > "12") return {};
  return "20" + code.substr(2, 2) + "-" + month;
}

std::string Columns(std::string_view text, int first, int width) {
  // Guards the casts below: a start of 0 or a negative width would become a huge unsigned value. A
  // start inside the text with too few columns left gives what is there, so columns 3 to 7 of
  // "ABC" are "C".
  if (first < 1 || width <= 0 || static_cast<size_t>(first) > text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(first) - 1, static_cast<size_t>(width)));
}

std::string RecordName(std::string_view name) {
  std::string key = door::UpperAscii(name);
  for (char& c : key) {
    // Without the cast, bytes above 127 would be negative where char is signed, count as below 32
    // and turn into blanks.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = ' ';
  }
  return key;
}

// The zeros fill the 31 day slots and the reserved columns, so a new record reads as no hands and
// a total of 0 on each day.
std::string NewRecord(std::string_view userName) {
  return door::LeftJustify(RecordName(userName), kNameLength) +
         std::string(kRecordLength - kNameLength, '0');
}

int HandsOnDay(std::string_view record, int day) {
  return door::TextNumber(Columns(record, 5 * day + 16, 1));
}

std::string DayTotalText(std::string_view record, int day) {
  return Columns(record, 5 * day + 17, 4);
}

int DayScore(std::string_view record, int day) {
  // The columns of DayTotalText, read in place.
  const int first = 5 * day + 17;
  // Same bounds as Columns, without building a string for each day; substr itself shortens a total
  // cut off by the end of the record.
  if (first < 1 || static_cast<size_t>(first) > record.size()) return 0;
  return door::TextNumber(record.substr(static_cast<size_t>(first) - 1, 4));
}

std::string ReplaceDaySlot(std::string_view record, int day, const std::string& handsDigit,
                           const std::string& dayTotal) {
  // Both texts must have their exact width, or the later slots and the reserved columns would
  // shift.
  if (day < 1 || day > kDaySlots || handsDigit.size() != 1 || dayTotal.size() != 4) {
    door::RaiseError(door::kIllegalFunctionCall, "day slot " + std::to_string(day));
  }
  std::string padded(record);
  // The padding also keeps both cuts below inside the text, since the last slot ends at column
  // 175.
  if (padded.size() < kRecordLength) padded.resize(kRecordLength, '0');
  // Day 1 starts at offset 20, right after the name; day 31 starts at 170, and the tail kept after
  // it begins at offset 175, the first reserved column.
  const size_t slotStart = static_cast<size_t>(5 * day + 15);  // 0-based column 5d+16
  return padded.substr(0, slotStart) + handsDigit + dayTotal + padded.substr(slotStart + 5);
}

int64_t WideNumber(std::string_view text) {
  const door::ScannedNumber number = door::ScanNumber(text, door::kTextNumberRules);
  // A field is at most a few characters wide; the cap only keeps junk from overflowing.
  constexpr uint64_t kCap = uint64_t{1} << 40;
  // With the cap of 2^40 both the cast and the negation below stay well inside 64 bits.
  const auto value = static_cast<int64_t>(number.WholeValue(kCap));
  return number.negative ? -value : value;
}

std::string SixColumnField(int64_t net) {
  // The limits are the widest values that fit six columns: the minus sign takes one, which leaves
  // five digits below zero.
  const int64_t clamped = std::clamp<int64_t>(net, -99999, 999999);
  return door::RightJustify(std::to_string(clamped), 6);
}

door::LineRules PlayerFileLineRules() {
  // Every byte is text (a DOS end-of-file mark too), and a CR that ends the text goes as
  // one before an LF does.
  return {.endOfFileMark = false,
          .dropLastLineCr = true,
          .maxLines = kMostLines,
          .maxLineLength = kLongestPlayerLine,
          .endAtLongLine = true};
}

PlayerFile PlayerFileFromText(door::SplitText text) {
  // Neither is ever written by the door: the file was made or changed by something else,
  // and rewriting what was read of it would drop the rest. Left as it is for the sysop.
  if (text.BeyondBounds()) {
    // A nonzero longLine is the number of the line that was too long; with 0, the line count is
    // what went beyond the bounds.
    const std::string damage = text.longLine != 0
                                   ? "line " + std::to_string(text.longLine) + " is longer than " +
                                         std::to_string(kLongestPlayerLine) + " characters"
                                   : "more than " + std::to_string(kMostLines) + " lines";
    const std::string editText = std::string(kPlayerFileName) + ": damaged: " + damage;
    throw door::DoorError(door::kSubscriptOutOfRange, editText, editText);
  }
  // Must come before the header is taken: front and begin() + 1 need at least one line.
  if (text.lines.empty()) door::RaiseError(door::kInputPastEnd, kPlayerFileName);
  PlayerFile file;
  file.header = std::move(text.lines.front());
  file.records.assign(std::make_move_iterator(text.lines.begin() + 1),
                      std::make_move_iterator(text.lines.end()));
  return file;
}

PlayerFile ParsePlayerFile(const std::string& bytes) {
  return PlayerFileFromText(door::SplitBoundedText(bytes, PlayerFileLineRules()));
}

// The last line gets its CR LF too, so a file read with bare LF ends or an unfinished last line
// comes out in the regular form when rewritten.
std::string FormatPlayerFile(const PlayerFile& file) {
  std::string bytes = file.header + "\r\n";
  for (const std::string& record : file.records) bytes += record + "\r\n";
  return bytes;
}

bool PlayerFileExists() {
  return door::FileExists(kPlayerFileName);
}

bool CreatePlayerFileIfMissing(door::DoorContext& ctx, const std::string& monthCode) {
  return door::WithLockRetry(ctx, [&] {
    // Set inside the retried step, so each attempt names this file again even if something changed
    // EditText in between.
    ctx.EditText = kPlayerFileName;
    door::FileLock lock(door::LockPathFor(kPlayerFileName), door::LockMode::Exclusive);
    if (door::FileExists(kPlayerFileName)) return false;
    door::ReplaceFile(kPlayerFileName, DefaultHeader(monthCode) + "\r\n");
    return true;
  });
}

PlayerFile ReadPlayerFile(door::DoorContext& ctx) {
  return door::WithLockRetry(ctx, [&] {
    ctx.EditText = kPlayerFileName;
    // Shared, so several nodes can read at once while a create or update, which locks exclusively,
    // has to wait its turn.
    door::FileLock lock(door::LockPathFor(kPlayerFileName), door::LockMode::Shared);
    return ReadPlayerFileAt(kPlayerFileName);
  });
}

PlayerFile ReadPlayerFileAt(const std::string& path) {
  return PlayerFileFromText(door::ReadBoundedDataFile(path, PlayerFileLineRules()).text);
}

void UpdatePlayerFile(door::DoorContext& ctx, const std::function<bool(PlayerFile&)>& change) {
  door::WithLockRetry(ctx, [&] {
    ctx.EditText = kPlayerFileName;
    door::FileLock lock(door::LockPathFor(kPlayerFileName), door::LockMode::Exclusive);
    // ReadPlayerFileAt takes no lock of its own, which is why it serves here under the exclusive
    // lock already held. Reading before that lock could lose another node's change.
    PlayerFile file = ReadPlayerFileAt(kPlayerFileName);
    // A false answer from the callback leaves the file unwritten, even if the copy in memory was
    // altered.
    if (change(file)) door::ReplaceFile(kPlayerFileName, FormatPlayerFile(file));
  });
}

}  // namespace standings
