// The ANSI bulletin TAVI-ON.ANS: the month's top ten as a screen the BBS shows to all
// its callers. Its bytes are built completely in memory and replace the old file in one
// atomic step, so two nodes ending games at once can never interleave their rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {
class DoorContext;
}

namespace standings {

inline constexpr const char* kBulletinFileName = "TAVI-ON.ANS";

// The bulletin's colours and line end, for every screen drawn in its style (the league's
// standings too).
namespace bulletin_style {
inline const std::string kClear = "\x1b[2J";
inline const std::string kMagenta = "\x1b[1;35;44m";  // borders
inline const std::string kGreen = "\x1b[1;32;44m";    // headings and rows
inline const std::string kBlackOnGreen = "\x1b[0;30;42m";
inline const std::string kBlue = "\x1b[44m";  // the end of a row
inline const std::string kLineEnd = "\r\n";
}  // namespace bulletin_style

// Control characters (0-31, 127) made blanks: no ESC from a name reaches a reader.
std::string BlankControls(std::string_view text);
// The bulletin: ten heading lines from the player file's header, then one line per
// 77-character score row, then the closing border line and an empty line. With no rows
// it is the ten heading lines alone. Every line ends with CR LF.
std::string BulletinText(const std::string& playerFileHeader, const std::vector<std::string>& rows);

// What the end of a game writes: the bulletin and the web pages of the same standings
// (TAVI-ON.HTM, TAVI-ON.JSON: standings/score_pages.h).
struct BulletinFiles {
  std::string bulletin;
  std::string page;
  std::string json;
};
// Replaces TAVI-ON.ANS, then TAVI-ON.HTM, then TAVI-ON.JSON, each durably (temporary,
// fsync, rename, fsync of the folder), all under one exclusive lock of TAVI-ON.LCK, so
// the three always come from one node's standings. The JSON file goes last: whoever
// reads its time finds the bulletin and the page of that moment already in place. A
// page that is not there yet is made with the bulletin's permission bits and group, so
// that whoever may read the bulletin (a web server's user) may read it too.
void WriteBulletin(door::DoorContext& ctx, const BulletinFiles& files);

}  // namespace standings
