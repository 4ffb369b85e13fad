// Asks the caller's terminal (/AUTO), in one round trip:
// - its character set: a probe whose bytes are one character in UTF-8 and two in code
//   page 437, then a cursor position request; the column of the answer decides;
// - its device attributes: a CTerm terminal (SyncTERM and its kin) answers
//   ESC [ = 67;84;101;114;109 ... c ("CTerm"), and such a terminal plays ANSI music;
// - its screen size: the cursor sent as far down and right as it goes, then a cursor
//   position request.
// The terminal answers in that order; no answer within kProbeAnswerMs means code page
// 437, no music and a size unknown. The probe is erased again before anything else is
// drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/core/caller_charset.h"

namespace door {

class DoorContext;

inline constexpr int64_t kProbeAnswerMs = 1500;
// Home, "é" in UTF-8 (in code page 437: two box and maths glyphs), where is the cursor?
inline constexpr std::string_view kCharsetProbe = "\x1b[1;1H\xc3\xa9\x1b[6n";
// What are you? Then: to the last row and column, where is the cursor?
inline constexpr std::string_view kAttributesAndSizeProbe = "\x1b[c\x1b[255B\x1b[255C\x1b[6n";
// Two blanks over what the probe showed, and home again.
inline constexpr std::string_view kCharsetProbeErase = "\x1b[1;1H  \x1b[1;1H";

struct TerminalAnswers {
  CallerCharset charset = CallerCharset::Cp437;
  bool cterm = false;
  std::optional<int> columns;
  std::optional<int> rows;
};

// Sends the probe, waits for the answers (sysop keys serviced; the caller hanging up or
// the deadline ends the wait), erases the probe and returns what the answers say.
TerminalAnswers ProbeCallerTerminal(DoorContext& ctx);

// The character set a cursor position report after the probe (begun at column 1) means.
CallerCharset CharsetFromProbeColumn(int col);
// True for the device attributes of a CTerm terminal ("=67;84;101;114;109", then
// perhaps ";" and a revision).
bool IsCtermAnswer(std::string_view parameters);

// The smallest screen the door's picture fits on.
inline constexpr int kPictureColumns = 80;
inline constexpr int kPictureRows = 24;
// How long the small-screen notice waits for a key before the game goes on by itself.
inline constexpr int64_t kSmallScreenNoticeMs = 30'000;

// The notice to a caller whose screen is smaller than kPictureColumns x kPictureRows:
// a clear screen, four short lines at its top left, and a wait for any key (at most
// kSmallScreenNoticeMs; the caller hanging up ends it too). The key is no key of the game.
void TellOfSmallScreen(DoorContext& ctx, int columns, int rows);
// The notice's bytes for a screen of that size: colours reset, the screen cleared, and
// four lines of at most 40 characters from row 1, column 1.
std::string SmallScreenNotice(int columns, int rows);

}  // namespace door
