// The sysop's hint file StatHint.txt: LoadHints, then the status tick's hint path.
//
// Input: the start hint index, how many minutes of ticks to run (top bit: the caller's
// terminal takes UTF-8, else code page 437), then the file's bytes.
// Properties: at most 100 hints of at most 1000 characters are kept; running the tick
// never raises (a hint that cannot be shown is noted in ERROR.LOG instead); a hint never
// writes outside columns 29-64 of row 24, so the user field, the time left and row 25 keep
// their texts; the hint area shows exactly the visible text of the hint whose turn it is,
// its control characters as '?', or blanks when that hint is too long or has a bad
// marker, and then ERROR.LOG gets one note; the caller receives nothing but the door's
// own cursor and colour sequences and text (no control byte from the file, and in UTF-8 no
// C1 control).
#include <string>
#include <vector>

#include "door/core/caller_charset.h"
#include "door/core/dropfile.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "door/runtime/status.h"
#include "fuzz/fuzz_support.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

constexpr int kTicksPerMinute = 20;

std::string RowText(const Scenario& scenario, int row, int col, int length) {
  return scenario.Text(row, col, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("hint_file", [&] {
    fuzz::InputReader input(data, size);
    const int startIndex = input.Byte() % 102;  // 0 and 101 are outside 1..100
    const uint8_t minutesByte = input.Byte();
    const int minutes = 1 + (minutesByte & 0x7f) % 8;
    const bool utf8 = (minutesByte & 0x80) != 0;
    const std::string_view file = input.Rest();

    Scenario scenario;
    scenario.dir.Write("StatHint.txt", std::string(file));
    door::DoorContext& ctx = scenario.ctx;
    ctx.callerTerminal.charset = utf8 ? door::CallerCharset::Utf8 : door::CallerCharset::Cp437;
    ctx.UserName = door::CallerNameField("Hint Watcher");
    ctx.TimeLeft = 30;
    door::LoadHints(ctx);
    fuzz::Check(ctx.status.hints.size() <= 100, "more than 100 hints were kept");
    for (const std::string& hint : ctx.status.hints) {
      fuzz::Check(hint.size() <= 1000, "a hint of " + std::to_string(hint.size()) + " was kept");
    }
    ctx.status.hintIndex = startIndex;
    door::InstallEventTraps(ctx);
    door::ClearScreen(ctx, 0);
    scenario.link->ClearSent();

    const std::string userField = RowText(scenario, 24, 1, 28);
    const std::string identification = RowText(scenario, 25, 1, 61);
    int notesExpected = 0;
    for (int tick = 0; tick < minutes * kTicksPerMinute; ++tick) {
      try {
        door::ServiceStatusTick(ctx);
      } catch (const door::DoorError& error) {
        fuzz::Fail("the tick raised error " + std::to_string(error.Number()) + " for a hint");
      }
      fuzz::Check(RowText(scenario, 24, 1, 28) == userField, "a hint overwrote the user field");
      fuzz::Check(RowText(scenario, 25, 1, 61) == identification, "a hint overwrote row 25");
      const std::string timeLeft = "  Time Left: " + std::to_string(ctx.TimeLeft);
      fuzz::Check(RowText(scenario, 24, 80 - static_cast<int>(timeLeft.size()),
                          static_cast<int>(timeLeft.size())) == timeLeft,
                  "a hint overwrote the time left");
      if (!ctx.status.hintShown) continue;
      // This tick took the next hint: shown when it fits and its markers are good.
      const std::string& hint = ctx.status.hints.at(static_cast<size_t>(ctx.status.hintIndex - 1));
      std::string asText = hint;
      for (char& c : asText) {
        if (fuzz::IsControl(static_cast<unsigned char>(c))) c = '?';
      }
      std::string visible;
      bool showable = hint.size() <= 36;
      try {
        for (const auto& piece : door::SplitMarkup(asText, 10, 1)) visible += piece.text;
      } catch (const door::DoorError&) {
        showable = false;
      }
      if (!showable) {
        ++notesExpected;
        visible.clear();
      }
      visible.resize(36, ' ');
      fuzz::Check(RowText(scenario, 24, 29, 36) == visible,
                  "row 24 shows " + fuzz::Printable(RowText(scenario, 24, 29, 36)) +
                      " for the hint " + fuzz::Printable(hint));
    }
    const std::string where = utf8 ? "the UTF-8 caller's screen" : "the caller's screen";
    fuzz::CheckOnlyDoorSequences(scenario.link->Sent(), where);
    if (utf8) fuzz::CheckNoC1Controls(scenario.link->Sent(), where);
    // Each hint that could not be shown is noted once per turn: the reason, the hint and
    // 40 "=", each line ended by CR LF.
    const std::vector<std::string> logLines = fuzz::SplitLines(scenario.dir.Read("ERROR.LOG"));
    int notes = 0;
    for (size_t line = 0; line < logLines.size(); line += 3, ++notes) {
      fuzz::Check(
          logLines[line] == "line too long in StatHint file" ||
              logLines[line] == "bad colour code in StatHint file",
          "ERROR.LOG line " + std::to_string(line + 1) + " is not a hint note's first line");
      fuzz::Check(line + 2 < logLines.size() && logLines[line + 2] == std::string(40, '='),
                  "a hint note in ERROR.LOG is not three lines");
    }
    fuzz::Check(notes == notesExpected, "ERROR.LOG holds " + std::to_string(notes) +
                                            " hint notes, not " + std::to_string(notesExpected));
  });
  return 0;
}
