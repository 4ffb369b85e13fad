/*
 * Builds the bulletin's bytes in memory and puts them on disk together with the two web pages.
 * BulletinText combines the scoreboard's headings, the records in the player file's header and the
 * score rows, blanking control characters in the records and rows. WriteBulletin draws nothing: it
 * takes three finished texts and replaces the files one after another under one lock.
 */
#include "standings/bulletin.h"

#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/lock_retry.h"
#include "standings/player_file.h"
#include "standings/score_pages.h"
#include "standings/scoreboard.h"

namespace standings {
namespace {

using bulletin_style::kBlackOnGreen;
using bulletin_style::kBlue;
using bulletin_style::kClear;
using bulletin_style::kGreen;
using bulletin_style::kLineEnd;
using bulletin_style::kMagenta;

// A header field of a short header: scores are filled on the right, names on the left.
// Neither field of a damaged header may carry a control character to the readers.
std::string ScoreField(const std::string& text) {
  return door::LeftJustify(BlankControls(text), 6);
}
std::string NameField(const std::string& text) {
  return door::RightJustify(BlankControls(text), kNameLength);
}

}  // namespace

std::string BlankControls(std::string_view text) {
  return door::ReplaceControlCharacters(text, ' ');
}

std::string BulletinText(const std::string& playerFileHeader,
                         const std::vector<std::string>& rows) {
  // Entries 0, 1, 7 and 8 are used below, so the scoreboard's list must keep at least nine rows,
  // with the border as entry 1.
  const std::vector<std::string>& headings = ScoreboardHeadingRows();
  const HeaderFields fields = SplitHeader(playerFileHeader);
  const std::string border = kMagenta + headings[1] + kMagenta + kLineEnd;
  std::string bytes;
  bytes += kClear + kMagenta + headings[0] + kMagenta + kLineEnd;
  bytes += border;
  bytes += kGreen +
           " T A V I - O N - G O !   T O P - 1 0   P L A Y E R S   O F   T H E   M O N T H " +
           kMagenta + kLineEnd;
  bytes += border;
  // Both record lines put 31 characters before the score (12 + 14 + 5 here, 12 + 19 in the next),
  // so the scores and names stand under each other.
  bytes += kBlackOnGreen + std::string(12, ' ') + "ALL TIME HIGH:" + std::string(5, ' ') +
           ScoreField(fields.allTimeScore) + "      BY: " + NameField(fields.allTimeName) +
           std::string(12, ' ') + kMagenta + kLineEnd;
  bytes += kBlackOnGreen + std::string(12, ' ') +
           "LAST MONTH'S HIGH: " + ScoreField(fields.lastMonthScore) +
           "      BY: " + NameField(fields.lastMonthName) + std::string(12, ' ') + kMagenta +
           kLineEnd;
  bytes += border;
  bytes += kGreen + headings[7] + kMagenta + kLineEnd;
  bytes += kGreen + headings[8] + kMagenta + kLineEnd;
  bytes += border;
  if (rows.empty()) return bytes;
  // A row of 77 characters and two blanks fill 79 columns.
  for (const std::string& row : rows)
    bytes += kGreen + BlankControls(row) + "  " + kBlue + kLineEnd;
  bytes += kMagenta + headings[1] + kLineEnd;
  bytes += kLineEnd;
  return bytes;
}

void WriteBulletin(door::DoorContext& ctx, const BulletinFiles& files) {
  // The lock is taken inside the retried step, so a new try takes it afresh. EditText is set
  // before each replacement, so that it names the file in hand if that one fails.
  door::WithLockRetry(ctx, [&] {
    ctx.EditText = kBulletinFileName;
    // Held until the step ends, also by an exception. The lock has a file of its own because the
    // rename puts a new file in the bulletin's place.
    door::FileLock lock(door::LockPathFor(kBulletinFileName), door::LockMode::Exclusive);
    door::ReplaceFile(kBulletinFileName, files.bulletin);
    ctx.EditText = kScorePageName;
    // The bulletin serves as the model for a new page's permissions, so it must be in place first.
    door::ReplaceFile(kScorePageName, files.page, kBulletinFileName);
    ctx.EditText = kScoreJsonName;
    door::ReplaceFile(kScoreJsonName, files.json, kBulletinFileName);
  });
}

}  // namespace standings
