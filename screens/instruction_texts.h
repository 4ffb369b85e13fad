// The two instruction pages, for drawing and for checking.
#pragma once

#include <string>
#include <vector>

namespace screens {

// The 80-byte lines (code page 437) of page 1 (rows 1-21) or page 2 (rows 1-23).
std::vector<std::string> InstructionPage(int page);

}  // namespace screens
