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

// Control characters (0-31, 127) made blanks: no ESC from a name reaches a reader.
std::string BlankControls(std::string_view text);
// The bulletin: ten heading lines from the player file's header, then one line per
// 77-character score row, then the closing border line and an empty line. With no rows
// it is the ten heading lines alone. Every line ends with CR LF.
std::string BulletinText(const std::string& playerFileHeader, const std::vector<std::string>& rows);
// Replaces TAVI-ON.ANS by `bytes` under the exclusive lock of TAVI-ON.LCK.
void WriteBulletin(door::DoorContext& ctx, const std::string& bytes);

}  // namespace standings
