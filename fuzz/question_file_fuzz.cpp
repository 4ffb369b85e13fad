// The question file TAVIEVNT.DAT: splitting it into lines, reading it from disk, taking
// a question out and unscrambling it, and the whole bonus round over it.
//
// Input: the hand score, the random seed (top bit: the caller's terminal takes UTF-8,
// else code page 437), then the file's bytes, a section separator line and the caller's
// keys (one per key wait; the caller hangs up after the last).
// Properties: reading the file gives the same lines as splitting its bytes, or the same
// error; never more lines than the capacity (the editor's reader refuses a longer file
// with error 9 instead) and never a line longer than 255 characters: a file with one
// among the lines a reader holds is a damaged file, error 9 for both readers; unscrambling
// is its own inverse; the bonus round raises nothing on any file (a bad question or a
// damaged file is logged and not asked: the hand score stays), changes the hand score by
// at most the 100-point wager, draws only on rows 11-16 of the play screen, and sends the
// caller nothing but the door's own sequences and text (no control byte from the file,
// and in UTF-8 no C1 control).
#include <algorithm>
#include <string>
#include <vector>

#include "bonus/bonus_round.h"
#include "door/core/caller_charset.h"
#include "door/core/line_splitter.h"
#include "door/core/markup.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/output.h"
#include "fuzz/fuzz_support.h"
#include "questions/question_file.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

// The lines a reader holds, or the error it raises (number and the record's EditText).
struct Reading {
  std::vector<std::string> lines;
  int error = 0;
  std::string editText;
  bool operator==(const Reading&) const = default;
};

template <class Read>
Reading Take(Read&& read) {
  Reading reading;
  try {
    reading.lines = read();
  } catch (const door::DoorError& error) {
    reading.error = error.Number();
    reading.editText = error.EditText();
  }
  return reading;
}

// Whether the first `capacity` lines of the bytes hold one longer than the bound, split
// with no bound at all.
bool HoldsALongLine(const std::string& bytes, size_t capacity) {
  const std::vector<std::string> all =
      door::SplitBoundedText(bytes, {.endOfFileMark = true, .dropLastLineCr = false}).lines;
  for (size_t i = 0; i < all.size() && i < capacity; ++i) {
    if (all[i].size() > bonus::kLongestQuestionLine) return true;
  }
  return false;
}

// True when the game's reader finds the file damaged.
bool CheckReading(const std::string& bytes) {
  const Reading split = Take([&] {
    return bonus::SplitFileLines(bytes, bonus::kGameLineCapacity, bonus::Overflow::StopReading);
  });
  const Reading game = Take([&] {
    return bonus::ReadFileLines(bonus::kQuestionFileName, bonus::kGameLineCapacity,
                                bonus::Overflow::StopReading);
  });
  fuzz::Check(split == game, "reading the file and splitting its bytes give other lines");
  const bool damaged = HoldsALongLine(bytes, bonus::kGameLineCapacity);
  fuzz::Check(damaged == (game.error == 9) && (game.error == 0 || game.error == 9),
              "the game's reader gave error " + std::to_string(game.error) +
                  (damaged ? " on a damaged file" : " on a sound file"));
  const std::vector<std::string>& read = game.lines;
  fuzz::Check(read.size() <= bonus::kGameLineCapacity, "the game held more than 500 lines");
  for (const std::string& line : read) {
    fuzz::Check(line.find('\n') == std::string::npos, "a line holds a line feed");
    fuzz::Check(line.size() <= bonus::kLongestQuestionLine, "a line longer than 255 was held");
  }

  const Reading editor = Take([&] {
    return bonus::ReadFileLines(bonus::kQuestionFileName, bonus::kEditorLineCapacity,
                                bonus::Overflow::Refuse);
  });
  fuzz::Check(editor.error == 0 || editor.error == 9,
              "the editor's read raised " + std::to_string(editor.error));
  fuzz::Check(!HoldsALongLine(bytes, bonus::kEditorLineCapacity) || editor.error == 9,
              "the editor's read took a damaged file");
  if (editor.error == 0) {
    const std::vector<std::string>& editorLines = editor.lines;
    fuzz::Check(editorLines.size() <= bonus::kEditorLineCapacity, "the editor held too many lines");
    // What the game holds is the start of what the editor holds.
    fuzz::Check(std::equal(read.begin(), read.end(), editorLines.begin(),
                           editorLines.begin() +
                               static_cast<long>(std::min(read.size(), editorLines.size()))) &&
                    read.size() <= editorLines.size(),
                "the game's lines are not the start of the editor's");
  }

  const int questions = bonus::QuestionCount(read.size());
  for (int index = 1; index <= questions; ++index) {
    const bonus::BonusQuestion question = bonus::QuestionAt(read, index);
    for (size_t i = 0; i < question.lines.size(); ++i) {
      const std::string& stored = read[static_cast<size_t>(index - 1) * 6 + i];
      fuzz::Check(bonus::Scrambled(question.lines[i], bonus::QuestionFileKey()) == stored,
                  "scrambling an unscrambled line did not give the stored line back");
    }
  }
  return damaged;
}

// Fills rows 1-23 with a pattern the bonus round has no business changing.
void FillScreen(Scenario& scenario) {
  for (int row = 1; row <= 23; ++row) {
    std::string text(80, static_cast<char>('A' + row));
    door::PrintLocal(scenario.ctx, text, 7, 0, row, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("question_file", [&] {
    fuzz::InputReader input(data, size);
    const int handScore = 380 + input.Byte() * 2;  // 380..890: mostly a wager is offered
    const uint8_t seed = input.Byte();
    const bool utf8 = (seed & 0x80) != 0;
    const std::string bytes(input.Section());
    const std::string_view keys = input.Rest();

    Scenario scenario;
    scenario.ctx.callerTerminal.charset =
        utf8 ? door::CallerCharset::Utf8 : door::CallerCharset::Cp437;
    scenario.dir.Write(bonus::kQuestionFileName, bytes);
    const bool damaged = CheckReading(bytes);

    FillScreen(scenario);
    const door::ScreenImage before = scenario.ctx.screen;
    scenario.CallerTypes(keys.empty() ? std::string_view("Y50\rx\r") : keys);
    scenario.CallerHangsUp();
    door::Random random(seed);
    std::string HandScore = door::NumberText(handScore);
    try {
      bonus::BonusRound(scenario.ctx, random, HandScore);
    } catch (const door::ProgramEnd& end) {
      fuzz::Check(end.status == 0, "the round ended the call with " + std::to_string(end.status));
    } catch (const door::DoorError& error) {
      fuzz::Fail("the bonus round raised error " + std::to_string(error.Number()));
    } catch (const door::testing::DoorHung&) {
      fuzz::Fail("the bonus round waits for ever after the caller hung up");
    }
    const int after = door::TextNumber(HandScore);
    fuzz::Check(after >= handScore - 100 && after <= handScore + 100,
                "the hand score went from " + std::to_string(handScore) + " to " + HandScore);
    if (damaged) {
      fuzz::Check(after == handScore, "a damaged file changed the hand score to " + HandScore);
      const std::string log = scenario.dir.Read("ERROR.LOG");
      fuzz::Check(log.empty() || log.find(" 9  - Subscript out of range.\r\n") != std::string::npos,
                  "a damaged file was logged as " + fuzz::Printable(log.substr(0, 80)));
    }
    // The offer shows the caller's own key at 16,27, Enter too (a CR to a code page 437
    // terminal, as the door always did); nothing else in the round is a control byte.
    std::string sent = scenario.link->Sent();
    const std::string enterShown = door::AnsiCursor(16, 27) + door::AnsiColour(14, 0) + "\r";
    for (size_t at; (at = sent.find(enterShown)) != std::string::npos;) {
      sent.erase(at + enterShown.size() - 1, 1);
    }
    const std::string where = utf8 ? "the UTF-8 caller's screen" : "the caller's screen";
    fuzz::CheckOnlyDoorSequences(sent, where);
    if (utf8) fuzz::CheckNoC1Controls(sent, where);
    for (int row = 1; row <= 23; ++row) {
      if (row >= 11 && row <= 16) continue;
      for (int col = 1; col <= 80; ++col) {
        fuzz::Check(before.At(row, col) == scenario.ctx.screen.At(row, col),
                    "the bonus round drew on row " + std::to_string(row) + ", column " +
                        std::to_string(col));
      }
    }
  });
  return 0;
}
