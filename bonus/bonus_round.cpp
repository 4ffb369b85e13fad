#include "bonus/bonus_round.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "door/core/colours.h"
#include "door/core/util.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "questions/question_file.h"

namespace bonus {
namespace {

using door::PrintAt;

constexpr int kScoreThreshold = 400;
constexpr int kWagerCeiling = 100;
constexpr int kWagerFieldLength = 3;
constexpr int kAnswerFieldLength = 28;
constexpr int kSecondsPerDay = 24 * 60 * 60;

// Text-mode colours.
using door::kBlack;
using door::kBlue;
using door::kGreen;
using door::kLightBlue;
using door::kLightGrey;
using door::kLightMagenta;
using door::kLightRed;
using door::kMagenta;
using door::kYellow;

struct PanelLine {
  int row;
  int col;
  std::string_view text;
};

constexpr PanelLine kOffer[] = {
    {12, 4, "  For scoring at least 400   "}, {13, 4, " on that last hand, you can  "},
    {14, 4, " now wager up to 100 points  "}, {15, 4, "     in the BONUS ROUND!     "},
    {16, 4, " Do you want to wager?      "},
};

// The side panel of the play screen as the round found it.
constexpr PanelLine kSidePanel[] = {
    {11, 5, "Get Cards in Ascending Order "}, {12, 5, "   Including 3 in a Row!     "},
    {13, 5, "                             "}, {14, 5, "3 in a Row?                  "},
    {15, 5, "Score This Hand:             "}, {16, 4, " Cards Left:                 "},
};

struct Verdict {
  bool matches;
  bool quick;
  std::string_view text;
};

constexpr Verdict kVerdicts[] = {
    {true, true, " And you got it right!  :)  "},
    {true, false, " But you got it right!  :(  "},
    {false, true, " But you got it wrong..  :( "},
    {false, false, " And you got it wrong..  :( "},
};

const std::string kBlanks28(28, ' ');

std::string_view VerdictText(bool matches, bool quick) {
  for (const Verdict& verdict : kVerdicts) {
    if (verdict.matches == matches && verdict.quick == quick) return verdict.text;
  }
  return {};
}

// Whole seconds from one time-of-day reading to a later one; a reading past midnight
// counts from the day before.
int ElapsedSeconds(int startSeconds, int endSeconds) {
  int elapsed = endSeconds - startSeconds;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

int TimeOfDaySeconds(const door::DoorContext& ctx) {
  return door::SecondsSinceMidnight(ctx.clock.Now());
}

// Score text plus `change`, as the 16-bit score it is.
std::string ChangedScore(const std::string& scoreText, int change) {
  const int score = door::TextNumber(scoreText) + change;
  if (score < INT16_MIN || score > INT16_MAX) door::RaiseError(door::kOverflow, "hand score");
  return door::NumberText(score);
}

// Logs an error of the question file the way the error handler would, without ending
// the call: the caller keeps the hand just made.
void LogQuestionFileError(door::DoorContext& ctx, int number,
                          const std::string& editText = kQuestionFileName) {
  ctx.EditText = editText;
  door::AppendErrorLog(door::ErrorLogRecord(ctx, number));
}

// Tells a caller who has just wagered that no question can be asked, in the round's
// box; the hand's score stays as it is. The words do not fit the box's 28 columns in
// one row, so they take two, split after the dash.
void SayNoQuestion(door::DoorContext& ctx) {
  for (int row = 11; row <= 16; ++row) PrintAt(ctx, kBlanks28, kYellow, kBlack, row, 4);
  PrintAt(ctx, "No question today -", kYellow, kBlack, 13, 9);
  PrintAt(ctx, "your score stands.", kYellow, kBlack, 14, 9);
  door::Pause(ctx, 2);
}

// The lines of the question file, or the number of the error that reading it raised.
struct FileRead {
  std::vector<std::string> lines;
  std::optional<int> error;
  std::string editText = kQuestionFileName;  // a refused file names itself and the reason
};

FileRead ReadQuestionFile(door::DoorContext& ctx) {
  FileRead read;
  ctx.EditText = kQuestionFileName;  // the log names the file being opened
  try {
    read.lines = ReadFileLines(kQuestionFileName, kGameLineCapacity, Overflow::StopReading);
  } catch (const door::DoorError& error) {
    read.error = error.Number();
    if (!error.EditText().empty()) read.editText = error.EditText();
  }
  return read;
}

// The question with the lines the caller reads (question lines 1 to 4) as text: a control
// byte in the file (a clear, a blink, an escape sequence) shows as '?' and never reaches
// the caller's terminal; the colour markers still work. The answer and the seconds are
// never shown.
BonusQuestion ShownAsText(BonusQuestion question) {
  for (int line = 0; line < BonusQuestion::kAnswer; ++line) {
    question.lines[line] = door::WithoutControlCharacters(question.lines[line]);
  }
  return question;
}

// The number of the error a question line would raise when printed, if any. The
// answer and the seconds are never printed.
std::optional<int> MarkupError(const BonusQuestion& question) {
  for (int line = 0; line < BonusQuestion::kAnswer; ++line) {
    try {
      door::SplitMarkup(question.lines[line], kBlack, kBlack);
    } catch (const door::DoorError& error) {
      return error.Number();
    }
  }
  return std::nullopt;
}

// Asks the question and settles the wager.
void AskQuestion(door::DoorContext& ctx, const BonusQuestion& question, int wager,
                 std::string& HandScore) {
  for (int row = 11; row <= 15; ++row) PrintAt(ctx, kBlanks28, kYellow, kBlack, row, 4);
  PrintAt(ctx, "   B O N U S    E V E N T    ", kGreen, kBlack, 11, 4);
  for (int line = 0; line < 3; ++line) {
    PrintAt(ctx, question.lines[line], kLightBlue, kBlack, 12 + line, 5);
  }

  const int startSeconds = TimeOfDaySeconds(ctx);
  ctx.EditText = question.lines[3];
  door::InputLine(ctx, 15, 5, kBlue, kBlack, kMagenta, kBlack, kAnswerFieldLength);
  bool quick = true;
  PrintAt(ctx, kBlanks28, kLightGrey, kBlack, 15, 4);
  PrintAt(ctx, kBlanks28, kLightGrey, kBlack, 16, 4);
  const int allowed = door::TextNumber(question.lines[BonusQuestion::kSeconds]);
  // Equal to the limit is still in time.
  if (ElapsedSeconds(startSeconds, TimeOfDaySeconds(ctx)) > allowed) {
    PrintAt(ctx, "  Oh No!  You took too long!", kLightMagenta, kBlack, 16, 4);
    quick = false;
  } else {
    PrintAt(ctx, "    You were quick enough!  ", kLightMagenta, kBlack, 16, 4);
  }
  door::Pause(ctx, 2);
  PrintAt(ctx, kBlanks28, kLightGrey, kBlack, 16, 4);

  const bool matches = door::Trim(door::UpperAscii(ctx.EditText)) ==
                       door::Trim(door::UpperAscii(question.lines[BonusQuestion::kAnswer]));
  PrintAt(ctx, VerdictText(matches, quick), kLightMagenta, kBlack, 16, 4);
  quick = quick && matches;
  door::Pause(ctx, 3);
  for (int row = 11; row <= 16; ++row) PrintAt(ctx, kBlanks28, kYellow, kBlack, row, 4);

  const std::string wagerText = door::NumberText(wager);
  if (quick) {
    PrintAt(ctx, "    CONGRATULATIONS! You Won  ", kYellow, kBlack, 12, 4);
    PrintAt(ctx, "     An Extra " + wagerText + " points!  ", kYellow, kBlack, 13, 4);
    HandScore = ChangedScore(HandScore, wager);
  } else {
    PrintAt(ctx, " You lost!  Maybe next time..", kYellow, kBlack, 12, 4);
    PrintAt(ctx, "   You Lost " + wagerText + " Points!    ", kYellow, kBlack, 13, 4);
    HandScore = ChangedScore(HandScore, -wager);
  }
}

// Offers the wager and plays it; returns when the panel may be put back.
void OfferAndPlay(door::DoorContext& ctx, door::Random& random, std::string& HandScore) {
  PrintAt(ctx, "     CONGRATULATIONS!        ", kGreen, kBlack, 11, 4);
  for (const PanelLine& line : kOffer)
    PrintAt(ctx, line.text, kLightBlue, kBlack, line.row, line.col);
  const std::string key = door::UpperAscii(door::GetKey(ctx));
  PrintAt(ctx, key, kYellow, kBlack, 16, 27);
  if (key == "N") return;

  PrintAt(ctx, std::string(30, ' '), kYellow, kBlack, 16, 4);
  ctx.ValidKeys = "1234567890\r";
  ctx.EditText = " Wager how many points? ";
  door::InputLine(ctx, 16, 4, kYellow, kBlack, kYellow, kBlack, kWagerFieldLength);
  ctx.ValidKeys = door::DefaultValidKeys();
  int wager = door::TextNumber(ctx.EditText);
  if (wager > kWagerCeiling) wager = kWagerCeiling;
  if (wager <= 0) return;

  const FileRead file = ReadQuestionFile(ctx);
  if (file.error) {
    LogQuestionFileError(ctx, *file.error, file.editText);
    SayNoQuestion(ctx);
    return;
  }
  const int index = door::RandomRange(random, 1, QuestionCount(file.lines.size()));
  const BonusQuestion question = ShownAsText(QuestionAt(file.lines, index));
  if (const std::optional<int> error = MarkupError(question)) {
    LogQuestionFileError(ctx, *error);
    SayNoQuestion(ctx);
    return;
  }
  AskQuestion(ctx, question, wager, HandScore);
}

}  // namespace

void BonusRound(door::DoorContext& ctx, door::Random& random, std::string& HandScore) {
  PrintAt(ctx, " GREAT!  FINISHED!  ALL DONE!", kYellow, kBlack, 13, 4);
  door::Pause(ctx, 2);
  if (door::TextNumber(HandScore) >= kScoreThreshold) {
    OfferAndPlay(ctx, random, HandScore);
    door::Pause(ctx, 1);
    for (const PanelLine& line : kSidePanel) {
      PrintAt(ctx, line.text, kLightRed, kBlack, line.row, line.col);
    }
  }
  PrintAt(ctx, std::string(29, ' '), kYellow, kBlack, 13, 4);
}

}  // namespace bonus
