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
// Replaces TAVI-ON.ANS by `bytes` under the exclusive lock of TAVI-ON.LCK.
void WriteBulletin(door::DoorContext& ctx, const std::string& bytes);

}  // namespace standings
