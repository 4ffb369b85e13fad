// The texts of the title screen, for drawing and for checking.
#pragma once

#include <string>
#include <vector>

namespace screens {

inline constexpr int kTitleBoxFirstRow = 4;
// Rows 4 to 12 of the title box, each 61 code page 437 bytes (columns 9 to 69).
std::vector<std::string> TitleBoxRows();

}  // namespace screens
