/*
 * Plays whole bonus rounds against a scripted caller on a virtual clock, then checks what the
 * terminal was sent, the score string and the error log. A test sets the score, plants a question
 * file, queues keys and runs the round; the bytes sent are parsed back into positioned, coloured
 * texts and matched against expected lists. One scenario holds clock, link, directory and context,
 * and is made on first use. Tests that loop over cases discard it before each case, or earlier
 * output and files would mix in. The score and the random generator live outside it and survive
 * that reset.
 */
#include "bonus/bonus_round.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/caller_charset.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "questions/question_file.h"
#include "testing/harness.h"

namespace bonus {
namespace {

using door::WallTime;
using door::testing::Scenario;

// One text the caller's terminal was told to show: where, in which colours.
struct Write {
  // Positions count from 1, as in the cursor sequence. Colours are text-mode numbers, so 12 is
  // bright red (4 + 8).
  int row;
  int col;
  int fg;
  int bg;
  // Holds the bytes as sent: an é in UTF-8 is two of them, and a carriage return stays in the
  // text.
  std::string text;
  bool operator==(const Write&) const = default;
};

// Failure messages print writes through this, both in ShowsInOrder and where googletest compares
// whole vectors.
std::ostream& operator<<(std::ostream& out, const Write& write) {
  return out << "(" << write.row << "," << write.col << " " << write.fg << "/" << write.bg << " \""
             << write.text << "\")";
}

// Reads the caller's byte stream back into the texts it places: ESC[r;cH moves,
// ESC[i;3f;4bm sets the colours (ANSI colour numbers back to text-mode numbers).
std::vector<Write> CallerWrites(const std::string& sent) {
  // Indexed by the last digit of the ANSI colour. ANSI has red at 1 and blue at 4, text mode the
  // other way round: 31 gives index 1 and so 4, and with bright on the write is recorded as 12.
  static constexpr int kTextModeColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<Write> writes;
  int row = 1, col = 1, fgBase = 7, bg = 0;
  bool bright = false;
  // A write is opened when its first character arrives, not when the cursor moves, so several
  // moves and colour changes in a row leave no empty writes behind.
  bool startNew = true;
  for (size_t i = 0; i < sent.size();) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      size_t end = i + 2;
      while (end < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[end]))) ++end;
      // A sequence without its final letter ends the parse, so its bytes are not taken for shown
      // text.
      if (end == sent.size()) break;
      std::vector<int> numbers;
      std::stringstream parameters(sent.substr(i + 2, end - i - 2));
      for (std::string number; std::getline(parameters, number, ';');) {
        // std::stoi throws on a parameter that does not start like a number, which would fail the
        // test rather than misread the position.
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
      }
      if (sent[end] == 'H' && numbers.size() == 2) {
        row = numbers[0];
        col = numbers[1];
      } else if (sent[end] == 'm') {
        // Parameters apply from left to right: in 0;1;31 the 0 turns bright off, the 1 turns it on
        // again and 31 picks red, giving 12.
        for (int n : numbers) {
          if (n == 0) bright = false;
          if (n == 1) bright = true;
          if (n >= 30 && n <= 37) fgBase = kTextModeColour[n - 30];
          if (n >= 40 && n <= 47) bg = kTextModeColour[n - 40];
        }
      }
      // Any sequence ends the current write, even one that is not interpreted. Text that changes
      // colour midway therefore becomes two writes, each with its own colours.
      startNew = true;
      i = end + 1;
      continue;
    }
    // Position and colours are fixed at the first character. The column advances with each byte,
    // so after "Red" at column 5 a colour change alone starts the next write at column 8.
    if (startNew) writes.push_back({row, col, fgBase + (bright ? 8 : 0), bg, ""});
    startNew = false;
    writes.back().text += sent[i];
    ++col;
    ++i;
  }
  return writes;
}

// The expected writes appear in this order (other writes may come between them).
::testing::AssertionResult ShowsInOrder(const std::vector<Write>& writes,
                                        const std::vector<Write>& expected) {
  // One pass is enough, because taking the earliest match leaves the most writes for the rest.
  // Each write can satisfy one expectation at most, so a text listed twice must be shown twice. On
  // failure, next is the first expectation without a match.
  size_t next = 0;
  for (const Write& write : writes) {
    if (next < expected.size() && write == expected[next]) ++next;
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << "never shown (in order): " << expected[next] << "\nshown:";
  for (const Write& write : writes) failure << "\n  " << write;
  return failure;
}

// Looks inside one write at a time: a text split by a colour change or cursor move is not found.
// That matters where a test expects false, so those tests search for titles and prompts drawn in
// one piece.
bool EverShown(const std::vector<Write>& writes, const std::string& text) {
  for (const Write& write : writes) {
    if (write.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// Blanks that wipe a panel row. The tests match them as ordinary writes, so the width counts: 28
// and 29 blanks are different texts.
const std::string k28(28, ' ');
const std::string k29(29, ' ');

// The panel's own labels in bright red, drawn over whatever the round left there. Each text is 29
// characters wide, padded so that longer round texts are covered. The last entry starts one column
// further left and wipes row 13 again in colour 14.
const std::vector<Write> kPanelPutBack = {
    {11, 5, 12, 0, "Get Cards in Ascending Order "},
    {12, 5, 12, 0, "   Including 3 in a Row!     "},
    {13, 5, 12, 0, k29},
    {14, 5, 12, 0, "3 in a Row?                  "},
    {15, 5, 12, 0, "Score This Hand:             "},
    {16, 4, 12, 0, " Cards Left:                 "},
    {13, 4, 14, 0, k29},
};

// What a caller who wagered reads when no question can be asked.
const std::vector<Write> kNoQuestion = {
    {11, 4, 14, 0, k28},
    {16, 4, 14, 0, k28},
    {13, 9, 14, 0, "No question today -"},
    {14, 9, 14, 0, "your score stands."},
};

// In the order sent, not from top to bottom: the finished line on row 13 comes first and is later
// overwritten by the offer's own row 13. A score below 400 gets just that first line.
const std::vector<Write> kOffer = {
    {13, 4, 14, 0, " GREAT!  FINISHED!  ALL DONE!"}, {11, 4, 2, 0, "     CONGRATULATIONS!        "},
    {12, 4, 9, 0, "  For scoring at least 400   "},  {13, 4, 9, 0, " on that last hand, you can  "},
    {14, 4, 9, 0, " now wager up to 100 points  "},  {15, 4, 9, 0, "     in the BONUS ROUND!     "},
    {16, 4, 9, 0, " Do you want to wager?      "},
};

// Chains lists into one expectation, so order is checked across the parts too. An inner pair of
// braces such as {{16, 27, 14, 0, "N"}} is a list of one write.
std::vector<Write> Joined(std::initializer_list<std::vector<Write>> parts) {
  std::vector<Write> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The six texts are three question lines, the answer prompt, the stored answer and the time limit
// in seconds. The limit is text, often with a leading blank as in " 5".
BonusQuestion Question(std::string line1, std::string answer, std::string seconds) {
  return BonusQuestion{{std::move(line1), "line two", "line three", "Answer: ", std::move(answer),
                        std::move(seconds)}};
}

// Counts only lines closed by CR LF; anything after the last one is left out. Empty lines are
// kept, so "a\r\n\r\nb" gives "a" and "", and fixed indexes into a log entry stay valid.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  return lines;
}

// Keys must be queued before Play, in the order the round will ask for them: the offer, the wager,
// then the answer.
class BonusRoundTest : public ::testing::Test {
 protected:
  // The default start is mid-afternoon, far from noon and midnight, so only tests that pass their
  // own time cross either. emplace destroys an existing scenario, along with keys already queued
  // in it.
  void Start(WallTime at = WallTime{2026, 3, 10, 14, 0, 0, 0}) { scenario.emplace(at); }
  Scenario& S() {
    if (!scenario) Start();
    return *scenario;
  }
  void AddQuestion(const BonusQuestion& question) {
    // Called for its effect: after a reset the scenario must exist before the file is appended to,
    // or the question would not land where the round looks for it.
    S();
    AppendQuestion(kQuestionFileName, question);
  }
  // The offer taken with `wager`, then `answer` typed, Enter pressed `answerMs` after the
  // question box appeared.
  void Script(const std::string& wager, const std::string& answer, int64_t answerMs) {
    S().CallerTypes("Y");
    S().CallerTypes(wager + "\r");
    S().CallerTypes(answer);
    S().CallerTypes("\r", answerMs);
  }
  // The score is changed in place, so a test has to set it before this call and can read the
  // result from the same member.
  void Play() { BonusRound(S().ctx, random, score); }
  // Virtual milliseconds the round took.
  int64_t TimedPlay() {
    // S() may create the scenario here, so the start time and the end time come from the same
    // clock.
    const int64_t start = S().clock.MonotonicMs();
    Play();
    return S().clock.MonotonicMs() - start;
  }
  // Covers everything sent since the scenario was made, not just the latest round.
  std::vector<Write> Writes() { return CallerWrites(S().link->Sent()); }

  std::optional<Scenario> scenario;
  door::Random random{12345};
  // The leading blank tells an untouched score from a rewritten one: a round that changes it
  // leaves "500" or "410" without a blank, while one that asks nothing must leave " 400" exactly.
  std::string score = " 400";
};

TEST_F(BonusRoundTest, BelowFourHundredOnlyTheFinishedLineComesAndGoes) {
  score = " 399";
  Play();
  EXPECT_EQ(score, " 399");
  // The whole list is compared, not just its order, so one extra write would fail. The wipe is 29
  // blanks, as wide as the line it removes.
  EXPECT_EQ(Writes(), (std::vector<Write>{{13, 4, 14, 0, " GREAT!  FINISHED!  ALL DONE!"},
                                          {13, 4, 14, 0, k29}}));
  // The caller is not made to press a key when there is no offer.
  EXPECT_EQ(S().waiter.KeyWaits(), 0);
}

TEST_F(BonusRoundTest, NDeclinesInEitherCaseAndThePanelIsPutBack) {
  for (const std::string key : {"n", "N"}) {
    scenario.reset();
    score = "400";
    S().CallerTypes(key);
    Play();
    EXPECT_EQ(score, "400");
    // The key is echoed as a capital N in both cases.
    EXPECT_TRUE(ShowsInOrder(Writes(), Joined({kOffer, {{16, 27, 14, 0, "N"}}, kPanelPutBack})))
        << key;
    EXPECT_FALSE(EverShown(Writes(), "Wager how many points?")) << key;
    // The stream showed the labels being sent; these lines check that they are still on the screen
    // once the round is over.
    EXPECT_EQ(S().Text(11, 5, 28), "Get Cards in Ascending Order");
    EXPECT_EQ(S().Text(16, 4, 12), " Cards Left:");
    EXPECT_EQ(S().CellAt(16, 5).fg, 12);
  }
}

TEST_F(BonusRoundTest, AnyOtherKeyTakesTheWagerAndZeroOrNothingAsksNoQuestion) {
  // No question file at all: a round that never asks must not even look for it.
  struct Case {
    std::string key;
    std::string shownKey;
    std::string wager;
  };
  // Space and Enter count as acceptance as well. Enter is echoed as itself, so its expected text
  // is a carriage return. An empty wager and "0" must end the same way.
  const Case cases[] = {{"Y", "Y", "0"}, {"y", "Y", ""}, {" ", " ", "0"}, {"\r", "\r", ""}};
  for (const Case& c : cases) {
    scenario.reset();
    score = " 400";
    S().CallerTypes(c.key);
    S().CallerTypes(c.wager + "\r");
    Play();
    EXPECT_EQ(score, " 400");
    EXPECT_TRUE(ShowsInOrder(
        Writes(), Joined({kOffer,
                          {{16, 27, 14, 0, c.shownKey}, {16, 4, 14, 0, std::string(30, ' ')}},
                          kPanelPutBack})))
        << "key " << int(c.key[0]);
    EXPECT_TRUE(EverShown(Writes(), " Wager how many points? "));
    EXPECT_FALSE(EverShown(Writes(), "B O N U S"));
    // A missing question file would have been logged, so the absence of a log shows that the file
    // was not opened.
    EXPECT_FALSE(S().dir.Exists("ERROR.LOG"));
    // The prompts may narrow the accepted keys while they run; whatever follows the round needs
    // the default set back.
    EXPECT_EQ(S().ctx.ValidKeys, door::DefaultValidKeys());
    EXPECT_TRUE(S().waiter.Done());
  }
}

TEST_F(BonusRoundTest, ARightQuickAnswerWinsTheWagerCappedAtOneHundred) {
  AddQuestion(Question("What is the capital", "Paris", " 5"));
  // The typed 150 is cut to 100, so 400 becomes 500 and the closing text names 100. One second is
  // well inside the limit of 5.
  Script("150", "Paris", 1000);
  Play();
  EXPECT_EQ(score, "500");
  EXPECT_TRUE(ShowsInOrder(Writes(), Joined({kOffer,
                                             {
                                                 {11, 4, 14, 0, k28},
                                                 {12, 4, 14, 0, k28},
                                                 {13, 4, 14, 0, k28},
                                                 {14, 4, 14, 0, k28},
                                                 {15, 4, 14, 0, k28},
                                                 {11, 4, 2, 0, "   B O N U S    E V E N T    "},
                                                 {12, 5, 9, 0, "What is the capital"},
                                                 {13, 5, 9, 0, "line two"},
                                                 {14, 5, 9, 0, "line three"},
                                                 {15, 5, 1, 0, "Answer: "},
                                                 {15, 4, 7, 0, k28},
                                                 {16, 4, 7, 0, k28},
                                                 {16, 4, 13, 0, "    You were quick enough!  "},
                                                 {16, 4, 7, 0, k28},
                                                 {16, 4, 13, 0, " And you got it right!  :)  "},
                                                 {11, 4, 14, 0, k28},
                                                 {16, 4, 14, 0, k28},
                                                 {12, 4, 14, 0, "    CONGRATULATIONS! You Won  "},
                                                 {13, 4, 14, 0, "     An Extra 100 points!  "},
                                             },
                                             kPanelPutBack})));
  // The last line typed stays in the shared edit field after the round.
  EXPECT_EQ(S().ctx.EditText, "Paris");
  EXPECT_EQ(S().ctx.ValidKeys, door::DefaultValidKeys());
}

TEST_F(BonusRoundTest, TheAnswerAndItsTimeDecideTheVerdict) {
  struct Case {
    std::string stored;
    std::string typed;
    std::string seconds;
    int64_t answerMs;
    std::string wager;
    std::string timing;
    std::string verdict;
    std::string score;
  };
  const std::string quick = "    You were quick enough!  ";
  const std::string late = "  Oh No!  You took too long!";
  // The limit is inclusive: with " 4", an answer after 4000 ms is in time and one after 5000 ms is
  // late. Outer blanks and letter case are ignored on both sides, but inner blanks count, so
  // "NewYork" is wrong. A wrong or late answer costs the wager: 400 - 25 = 375.
  const Case cases[] = {
      {"Paris", "Paris", " 4", 4000, "100", quick, " And you got it right!  :)  ", "500"},
      {"Paris", "Paris", " 4", 5000, "100", late, " But you got it right!  :(  ", "300"},
      {"Paris", "London", " 4", 1000, "25", quick, " But you got it wrong..  :( ", "375"},
      {"Paris", "London", " 4", 9000, "25", late, " And you got it wrong..  :( ", "375"},
      {"Paris", "  pARIS  ", " 4", 0, "25", quick, " And you got it right!  :)  ", "425"},
      {" New York ", "new york", " 10", 10000, "7", quick, " And you got it right!  :)  ", "407"},
      {"New York", "NewYork", " 10", 0, "7", quick, " But you got it wrong..  :( ", "393"},
      // Only the whole seconds of " 2.5" count.
      {"Paris", "paris", " 2.5", 3000, "100", late, " But you got it right!  :(  ", "300"},
  };
  for (const Case& c : cases) {
    scenario.reset();
    score = "400";
    AddQuestion(Question("Where?", c.stored, c.seconds));
    Script(c.wager, c.typed, c.answerMs);
    Play();
    const std::string about = c.typed + " after " + std::to_string(c.answerMs) + " ms";
    EXPECT_EQ(score, c.score) << about;
    // Winning takes both a right and a quick answer. The verdicts open with "And" when the two
    // agree and with "But" when they differ, so this one text stands for right and in time.
    const bool won = c.verdict == " And you got it right!  :)  ";
    // The typed wager can be used as the shown amount because no case here goes over the cap of
    // 100.
    const Write outcome = won ? Write{13, 4, 14, 0, "     An Extra " + c.wager + " points!  "}
                              : Write{13, 4, 14, 0, "   You Lost " + c.wager + " Points!    "};
    EXPECT_TRUE(ShowsInOrder(
        Writes(),
        {{16, 4, 13, 0, c.timing},
         {16, 4, 13, 0, c.verdict},
         {12, 4, 14, 0, won ? "    CONGRATULATIONS! You Won  " : " You lost!  Maybe next time.."},
         outcome}))
        << about;
  }
}

TEST_F(BonusRoundTest, ElapsedTimeCountsMinutesAndHoursAcrossNoonAndMidnight) {
  struct Case {
    WallTime start;  // the question appears after the opening two-second pause
    int64_t answerMs;
    std::string timing;
  };
  const std::string late = "  Oh No!  You took too long!";
  const std::string quick = "    You were quick enough!  ";
  // Comparing the seconds fields alone would give a negative time in the first two cases, which
  // would pass as quick. The third crosses midnight within the limit, so crossing it must not by
  // itself make an answer late.
  const Case cases[] = {
      {{2026, 3, 10, 11, 59, 57, 0}, 5000, late},  // 11:59:58 to 12:00:03
      {{2026, 3, 10, 23, 59, 57, 0}, 5000, late},
      {{2026, 3, 10, 23, 59, 57, 0}, 3000, quick},
  };
  for (const Case& c : cases) {
    scenario.reset();
    Start(c.start);
    score = "400";
    AddQuestion(Question("When?", "now", " 4"));
    Script("100", "now", c.answerMs);
    Play();
    EXPECT_TRUE(ShowsInOrder(Writes(), {{16, 4, 13, 0, c.timing}}))
        << c.start.hour << ":" << c.start.minute << " + " << c.answerMs;
    EXPECT_EQ(score, c.timing == quick ? "500" : "300");
  }
}

TEST_F(BonusRoundTest, AFileWithNoCompleteQuestionAsksQuestionOneWithEmptyLines) {
  // Two lines are fewer than the six a question needs. The file is written directly because
  // AddQuestion can add only complete questions.
  S().dir.Write(kQuestionFileName, Scrambled("Only line", QuestionFileKey()) + "\r\n" +
                                       Scrambled("Second", QuestionFileKey()) + "\r\n");
  // No answer and a limit of 0 seconds: Enter at once is right and in time.
  Script("10", "", 0);
  Play();
  EXPECT_EQ(score, "410");
  EXPECT_TRUE(ShowsInOrder(Writes(), {{12, 5, 9, 0, "Only line"},
                                      {13, 5, 9, 0, "Second"},
                                      {16, 4, 13, 0, "    You were quick enough!  "}}));
}

TEST_F(BonusRoundTest, TheQuestionIsDrawnAtRandomFromTheWholeFile) {
  // Question k has "Question k" on its first line and the answer "k".
  const int kQuestions = 3;
  // Questions are numbered from 1, so slot 0 stays unused.
  std::vector<bool> asked(kQuestions + 1, false);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    scenario.reset();
    // The reset emptied the directory, so the file is built again for each seed.
    for (int k = 1; k <= kQuestions; ++k) {
      AddQuestion(Question("Question " + std::to_string(k), std::to_string(k), " 9"));
    }
    random = door::Random(seed);
    // A second generator with the same seed predicts the draw. This holds only while the round's
    // choice of question is the first number it takes from its generator; another draw before it
    // would break the prediction.
    door::Random twin(seed);
    const int expected = door::RandomRange(twin, 1, kQuestions);
    Script("1", std::to_string(expected), 0);
    score = "400";
    Play();
    EXPECT_TRUE(ShowsInOrder(Writes(), {{12, 5, 9, 0, "Question " + std::to_string(expected)}}))
        << "seed " << seed;
    // The score rises only if the answer belongs to the question that was asked, so text and
    // answer must come from the same record.
    EXPECT_EQ(score, "401") << "seed " << seed;
    asked[expected] = true;
  }
  // Forty seeds must reach every question, the first and the last included, which a range that is
  // one too short would miss.
  for (int k = 1; k <= kQuestions; ++k) EXPECT_TRUE(asked[k]) << "question " << k << " never drawn";
}

TEST_F(BonusRoundTest, AQuestionFileThatCannotBeReadIsLoggedAndTheScoreKept) {
  // The same round with a wager of 0 asks nothing and says nothing: the difference is how
  // long the caller had to read that no question comes.
  S().CallerTypes("Y");
  S().CallerTypes("0\r");
  // Serves as the baseline: subtracting it from the later rounds leaves just the pause after the
  // "No question today" message.
  const int64_t withoutWager = TimedPlay();
  enum class Plant { Nothing, Directory, LongLine, HugeHole };
  struct Case {
    std::string what;
    Plant plant;
    std::string errorLine;
    std::string editText;
  };
  const Case cases[] = {
      {"missing", Plant::Nothing, " 53  - File not found.", "TAVIEVNT.DAT"},
      {"a directory", Plant::Directory, " 64  - Bad file name.",
       "TAVIEVNT.DAT: a directory, not a regular file"},
      {"a line of 256 characters", Plant::LongLine, " 9  - Subscript out of range.",
       "TAVIEVNT.DAT: damaged: line 2 is longer than 255 characters"},
      // Sparse: 2 GB that cost no disk space, read no further than the first line's bound.
      {"2 GB of zeros", Plant::HugeHole, " 9  - Subscript out of range.",
       "TAVIEVNT.DAT: damaged: line 1 is longer than 255 characters"},
  };
  for (const Case& c : cases) {
    scenario.reset();
    score = "450";
    const std::filesystem::path file = S().dir.Path() / kQuestionFileName;
    if (c.plant == Plant::Directory) std::filesystem::create_directory(file);
    if (c.plant == Plant::LongLine) {
      AddQuestion(Question("Fine", "x", " 5"));
      S().dir.Write(kQuestionFileName, Scrambled("Fine", QuestionFileKey()) + "\r\n" +
                                           std::string(256, '\xe1') + "\r\n");
    }
    if (c.plant == Plant::HugeHole) {
      S().dir.Write(kQuestionFileName, "");
      // The wide type is needed: 2 shifted by 30 is 2147483648, one more than a 32-bit int can
      // hold.
      std::filesystem::resize_file(file, uintmax_t{2} << 30);
    }
    S().CallerTypes("Y");
    S().CallerTypes("50\r");
    const int64_t took = TimedPlay();
    EXPECT_EQ(score, "450") << c.what;
    EXPECT_FALSE(EverShown(Writes(), "B O N U S")) << c.what;
    EXPECT_TRUE(ShowsInOrder(
        Writes(),
        Joined({kOffer, {{16, 4, 14, 0, " Wager how many points? "}}, kNoQuestion, kPanelPutBack})))
        << c.what;
    // Pause 2 lasts until the clock's second has changed twice: over one second, at most two.
    EXPECT_GT(took - withoutWager, 1000) << c.what;
    EXPECT_LE(took - withoutWager, 2000) << c.what;
    const std::vector<std::string> log = LogLines(S().dir.Read("ERROR.LOG"));
    // Asserted, not expected, because the indexes up to 7 below would run past a shorter log.
    // Eight lines also mean that just one error was logged.
    ASSERT_EQ(log.size(), 8u) << c.what;
    EXPECT_EQ(log[2], c.errorLine);
    EXPECT_EQ(log[3], c.editText);
    EXPECT_EQ(log[7], std::string(60, '=') + " ");
  }
}

TEST_F(BonusRoundTest, AQuestionWithABadColourMarkerIsLoggedAndNotAsked) {
  // The bad marker is on the second line, yet not even the title may appear: the question has to
  // be checked before the box is drawn.
  AddQuestion(BonusQuestion{{"Fine", "||Z0 not a colour", "", "Answer: ", "x", " 5"}});
  S().CallerTypes("Y");
  S().CallerTypes("50\r");
  Play();
  EXPECT_EQ(score, " 400");
  EXPECT_FALSE(EverShown(Writes(), "B O N U S"));
  EXPECT_TRUE(ShowsInOrder(Writes(), Joined({kNoQuestion, kPanelPutBack})));
  const std::vector<std::string> log = LogLines(S().dir.Read("ERROR.LOG"));
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[2], " 5  - Illegal Function Call.");
  EXPECT_EQ(log[3], "TAVIEVNT.DAT");
}

// Question lines are shown as text: a clear, a blink, a title or a bell in the file shows
// as '?' and never reaches the caller, whichever character set the caller's terminal
// takes; the colour markers still work, and é (130 in code page 437) stays é.
TEST_F(BonusRoundTest, ControlBytesInAQuestionShowAsAStandIn) {
  for (const door::CallerCharset charset :
       {door::CallerCharset::Cp437, door::CallerCharset::Utf8}) {
    const bool utf8 = charset == door::CallerCharset::Utf8;
    scenario.reset();
    score = "400";
    // The character set belongs to the scenario's context, so it has to be set after the reset and
    // before the round.
    S().ctx.callerTerminal.charset = charset;
    // Two literals, because a \x escape takes in every hex digit that follows, and c, a and f are
    // all hex digits.
    const std::string title = std::string("\x1b]0;t\x07") + "caf\x82";  // not "\x07caf..."
    AddQuestion(BonusQuestion{
        {"\x1b[2JCleared?", "||E0\x1b[5mBlink\x07", title, "Answer\x1b[8m: ", "x", " 5"}});
    Script("5", "x", 0);
    Play();
    EXPECT_EQ(score, "405");
    const std::string label = utf8 ? "UTF-8" : "code page 437";
    EXPECT_TRUE(ShowsInOrder(Writes(), {{12, 5, 9, 0, "?[2JCleared?"},
                                        {13, 5, 12, 0, "?[5mBlink?"},
                                        {14, 5, 9, 0, utf8 ? "?]0;t?caf\xc3\xa9" : "?]0;t?caf\x82"},
                                        {15, 5, 1, 0, "Answer?[8m: "}}))
        << label;
    const std::string& sent = S().link->Sent();
    // The first entry includes the C of "Cleared", so it matches a clear taken from the question
    // and not one sent for another reason.
    for (const std::string_view planted : {"\x1b[2JC", "\x1b[5m", "\x1b]", "\x07", "\x1b[8m"}) {
      // Dropping the first byte keeps the escape or bell out of the failure message, which may
      // itself be printed on a terminal.
      EXPECT_EQ(sent.find(planted), std::string::npos) << label << ": " << planted.substr(1);
    }
    // Control bytes are replaced without an error, unlike a bad colour marker, which stops the
    // question.
    EXPECT_FALSE(S().dir.Exists("ERROR.LOG")) << label;
  }
}

TEST_F(BonusRoundTest, QuestionLinesAreTheSysopsMarkup) {
  // "||E0" is light red (12) on black.
  AddQuestion(BonusQuestion{{"||E0Red", "plain", "", "Answer: ", "x", " 5"}});
  Script("5", "x", 0);
  Play();
  EXPECT_EQ(score, "405");
  // The marker takes up no columns: "Red" still starts at column 5, in 12 instead of the line's
  // usual 9.
  EXPECT_TRUE(ShowsInOrder(Writes(), {{12, 5, 12, 0, "Red"}}));
  EXPECT_FALSE(S().dir.Exists("ERROR.LOG"));
}

}  // namespace
}  // namespace bonus
