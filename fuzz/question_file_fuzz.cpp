// The question file TAVIEVNT.DAT: splitting it into lines, reading it from disk, taking
// a question out and unscrambling it, and the whole bonus round over it.
//
// Input: the hand score, the random seed, then the file's bytes, a section separator
// line and the caller's keys (one per key wait; the caller hangs up after the last).
// Properties: reading the file gives the same lines as splitting its bytes, never more
// than the capacity (the editor's reader refuses a longer file with error 9 instead);
// unscrambling is its own inverse; the bonus round raises nothing on any file (a bad
// question is logged and not asked), changes the hand score by at most the 100-point
// wager, and draws only on rows 11-16 of the play screen.
#include <algorithm>
#include <string>
#include <vector>

#include "bonus/bonus_round.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/output.h"
#include "fuzz/fuzz_support.h"
#include "questions/question_file.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

void CheckReading(const std::string& bytes) {
  const std::vector<std::string> split =
      bonus::SplitFileLines(bytes, bonus::kGameLineCapacity, bonus::Overflow::StopReading);
  const std::vector<std::string> read = bonus::ReadFileLines(
      bonus::kQuestionFileName, bonus::kGameLineCapacity, bonus::Overflow::StopReading);
  fuzz::Check(split == read, "reading the file and splitting its bytes give other lines");
  fuzz::Check(read.size() <= bonus::kGameLineCapacity, "the game held more than 500 lines");
  for (const std::string& line : read) {
    fuzz::Check(line.find('\n') == std::string::npos, "a line holds a line feed");
  }

  bool refused = false;
  std::vector<std::string> editorLines;
  try {
    editorLines = bonus::ReadFileLines(bonus::kQuestionFileName, bonus::kEditorLineCapacity,
                                       bonus::Overflow::Refuse);
  } catch (const door::DoorError& error) {
    fuzz::Check(error.Number() == 9, "the editor's read raised " + std::to_string(error.Number()));
    refused = true;
  }
  if (!refused) {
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
    const std::string bytes(input.Section());
    const std::string_view keys = input.Rest();

    Scenario scenario;
    scenario.dir.Write(bonus::kQuestionFileName, bytes);
    CheckReading(bytes);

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
