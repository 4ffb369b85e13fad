// Screen texts written in the source as UTF-8 (box drawing shown as it looks) and turned
// into the code page 437 bytes the door prints and the caller receives.
#pragma once

#include <string>
#include <string_view>

namespace screens {

// Converts a UTF-8 text to code page 437: ASCII stays as it is, every other character
// becomes the byte whose glyph it is. A character without a code page 437 glyph becomes
// '?' (the screen texts of the game have none).
std::string Cp437(std::string_view utf8);
// The other way, for comparing screens in readable form: each byte as its glyph in UTF-8
// (bytes 0-31 and 127 as their PC glyphs, 0 as a blank).
std::string Utf8FromCp437(std::string_view bytes);
// A character repeated: Repeat("═", 30) is thirty double lines (as UTF-8).
std::string Repeat(std::string_view utf8, int count);

}  // namespace screens
