// Asks the caller's terminal whether it shows UTF-8: a probe whose bytes are one
// character in UTF-8 and two in code page 437, then a cursor position request; the
// column of the answer decides. No answer within kProbeAnswerMs means code page 437.
// The probe is erased again before anything else is drawn.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/core/caller_charset.h"

namespace door {

class DoorContext;

inline constexpr int64_t kProbeAnswerMs = 1500;
// Home, "é" in UTF-8 (in code page 437: two box and maths glyphs), where is the cursor?
inline constexpr std::string_view kCharsetProbe = "\x1b[1;1H\xc3\xa9\x1b[6n";
// Two blanks over what the probe showed, and home again.
inline constexpr std::string_view kCharsetProbeErase = "\x1b[1;1H  \x1b[1;1H";

// Sends the probe, waits for the answer (sysop keys serviced; the caller hanging up or
// the deadline ends the wait), erases the probe and returns what the answer says.
CallerCharset ProbeCallerCharset(DoorContext& ctx);

// The character set a cursor position report after the probe (begun at column 1) means.
CallerCharset CharsetFromProbeColumn(int col);

}  // namespace door
