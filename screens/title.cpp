#include <string>

#include "door/core/colours.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "screens/cp437_text.h"
#include "screens/screens.h"
#include "screens/title_texts.h"

namespace screens {

std::vector<std::string> TitleBoxRows() {
  // TAVI-ON-GO in letters three rows high; each dash is two double lines on the middle row.
  static constexpr const char* kLetters[3] = {
      "    ═╦═ ╔══╗ ╥  ╥ ═╦═    ╔══╗ ╔╗ ╥    ╔══╕ ╔══╗",
      "     ║  ╠══╣ ╚╗╔╝  ║  ══ ║  ║ ║╚╗║ ══ ║ ═╗ ║  ║",
      "     ╨  ╨  ╨  ╚╝  ═╩═    ╚══╝ ╨ ╚╝    ╚══╝ ╚══╝",
  };
  const std::string bar = Cp437("║");
  const std::string blank = bar + std::string(59, ' ') + bar;
  std::vector<std::string> rows;
  rows.push_back(Cp437("╔" + Repeat("═", 59) + "╗"));
  rows.push_back(blank);
  for (const char* letters : kLetters) {
    std::string inside = Cp437(letters);
    inside.resize(59, ' ');
    rows.push_back(bar + inside + bar);
  }
  for (int i = 0; i < 3; ++i) rows.push_back(blank);
  rows.push_back(Cp437("╚" + Repeat("═", 59) + "╝"));
  return rows;
}

void TitleScreen(door::DoorContext& ctx) {
  door::StatusRowsPaused paused(ctx);  // the rows rest; sysop keys and the carrier do not
  door::ClearScreen(ctx, door::kBlack);
  const std::vector<std::string> rows = TitleBoxRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    door::PrintAt(ctx, rows[i], door::kLightGreen, door::kBlack,
                  kTitleBoxFirstRow + static_cast<int>(i), 9);
  }
  door::PrintAt(ctx, "Version 1.55", door::kGreen, door::kBlack, 9, 36);
  door::PrintAt(ctx, "A Slick Card Game!  The Experienced Player Will Earn", door::kLightRed,
                door::kBlack, 18, 14);
  door::PrintAt(ctx, "More Than 400 Points...  And Get a Surprise!", door::kLightRed, door::kBlack,
                19, 18);
  // Background 8 is passed on unchanged; the output layer decides how it looks.
  door::PrintAt(ctx, "PRESS ANY KEY", door::kLightBlue, door::kDarkGrey, 21, 33);
  ctx.ValidKeys = door::DefaultValidKeys();
  door::GetKey(ctx);
}

}  // namespace screens
