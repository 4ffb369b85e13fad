/*
 * Exercises the question editor, from its small functions up to whole runs. The first tests call
 * ParseMenuAnswer, ApplyEntryKey and CorrectedSeconds directly with tables of cases. The EditorRun
 * tests write a scrambled question file into a temporary directory, queue keys, let
 * RunQuestionEditor consume them, and compare the screen, the way the run ended and the file,
 * unscrambled again. A question is six lines: three of text, the prompt, the answer and the
 * seconds. Within one test the screen, the key queue and the directory outlive each run, so a
 * later run starts from what the earlier one left.
 */
#include "editor/question_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/runtime/sysop_notice.h"
#include "questions/question_file.h"
#include "testing/harness.h"
#include "tests/editor/editor_fixture.h"

namespace editor {
namespace {

using bonus::kQuestionFileName;
using Lines = std::vector<std::string>;

TEST(ParseMenuAnswer, OnlyTheFirstCharactersCount) {
  struct Case {
    std::string answer;
    MenuChoice choice;
  };
  // The hidden word needs all four letters, in either case, and must come first: "ZUM" leaves and
  // "Dzumb" is a deletion. The other choices hang on the first character alone, so a leading blank
  // is enough to make " a" leave.
  const Case cases[] = {
      {"ZUMB", MenuChoice::Toggle},  {"zUmBa and more", MenuChoice::Toggle},
      {"ZUM", MenuChoice::Leave},    {"Q", MenuChoice::Quit},
      {"quit", MenuChoice::Quit},    {"A", MenuChoice::Add},
      {"add", MenuChoice::Add},      {"d", MenuChoice::Delete},
      {"Dzumb", MenuChoice::Delete}, {"", MenuChoice::Leave},
      {" a", MenuChoice::Leave},     {"x", MenuChoice::Leave},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMenuAnswer(c.answer), c.choice) << c.answer;
}

TEST(ApplyEntryKey, TypingPastTwentyEightReplacesTheLastCharacter) {
  Entry entry;
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  for (char c : typed) EXPECT_EQ(ApplyEntryKey(entry, std::string(1, c)), EntryStep::Typed);
  // The text stops growing at 28 characters: "1" is the 28th, then "2" and "3" each take its
  // place, which leaves the first 27 and "3". The position still counts all 30 keys.
  EXPECT_EQ(entry.text, typed.substr(0, 27) + "3");
  EXPECT_EQ(entry.position, 30);

  // The position keeps counting: two backspaces change nothing, the third cuts.
  EXPECT_EQ(ApplyEntryKey(entry, "\b"), EntryStep::Erased);
  EXPECT_EQ(ApplyEntryKey(entry, "\x7f"), EntryStep::Erased);
  EXPECT_EQ(entry.text, typed.substr(0, 27) + "3");
  EXPECT_EQ(entry.position, 28);
  ApplyEntryKey(entry, "\b");
  EXPECT_EQ(entry.text, typed.substr(0, 27));
  EXPECT_EQ(entry.position, 27);
}

TEST(ApplyEntryKey, BackspaceNeverGoesBelowTheStart) {
  Entry entry;
  ApplyEntryKey(entry, "a");
  for (int i = 0; i < 3; ++i) ApplyEntryKey(entry, "\b");
  EXPECT_EQ(entry.position, 0);
  EXPECT_EQ(entry.text, "");
  // A position that had sunk to -2 would show here: the next character must land at the start and
  // bring the position to 1.
  ApplyEntryKey(entry, "b");
  EXPECT_EQ(entry.text, "b");
  EXPECT_EQ(entry.position, 1);
}

TEST(ApplyEntryKey, KeysThatAreNotPrintableTextAreIgnored) {
  struct Case {
    door::LocalKey key;
    EntryStep step;
  };
  const Case cases[] = {
      {"\x1b", EntryStep::Escape},
      {"\r", EntryStep::Done},
      {std::string{'\0', 'H'}, EntryStep::Ignored},  // cursor up
      {std::string{'\0', ';'}, EntryStep::Ignored},  // F1
      {"\t", EntryStep::Ignored},
      {"\x1a", EntryStep::Ignored},
      {"\x80", EntryStep::Ignored},
      {"\xff", EntryStep::Ignored},
      {" ", EntryStep::Typed},
      {"~", EntryStep::Typed},
  };
  for (const Case& c : cases) {
    // The entry starts with text and a matching position, so a key that is ignored, ends the entry
    // or escapes can be seen to leave both alone.
    Entry entry{"kept", 4};
    // The key's first byte is reported as a number because most of these keys have no readable
    // form; both cursor up and F1 show as 0.
    EXPECT_EQ(ApplyEntryKey(entry, c.key), c.step) << int(static_cast<unsigned char>(c.key[0]));
    if (c.step != EntryStep::Typed) {
      EXPECT_EQ(entry.text, "kept");
      EXPECT_EQ(entry.position, 4);
    }
  }
}

TEST(CorrectedSeconds, HeldToOneToTenAsTheShortestDecimal) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // The stored form begins with a blank. Reading stops at the first character that does not fit,
  // so "1.25.5" gives 1.25, and the limits are applied afterwards: "25" falls to 10, while "0.5"
  // and text without a number rise to 1.
  const Case cases[] = {
      {"5", " 5"},     {"0", " 1"},     {"ten", " 1"},     {"", " 1"},      {"25", " 10"},
      {"2.5", " 2.5"}, {"2.3", " 2.3"}, {"9.99", " 9.99"}, {"10.0", " 10"}, {" 7 secs", " 7"},
      {"-3", " 1"},    {"3.", " 3"},    {"0.5", " 1"},     {"007", " 7"},   {"1.25.5", " 1.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(CorrectedSeconds(c.typed), c.stored) << c.typed;
}

// The seconds are read as the scoreboard reads a day (blanks, then a sign, digits and a
// fraction), but as the exact decimal: a tab is no blank, "+" is a sign.
TEST(CorrectedSeconds, ReadAfterBlanksOnlyWithEitherSign) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // The exponent is not read: ".75e1" would otherwise be 7.5, but it counts as 0.75 and is raised
  // to 1. A second sign or a blank after the sign leaves no number at all, which also ends at 1.
  const Case cases[] = {
      {"\t7", " 1"}, {"  +7.25", " 7.25"}, {"+-7", " 1"}, {"- 7", " 1"},
      {"7,5", " 7"}, {".75e1", " 1"},      {"+.5", " 1"}, {"8.125.5", " 8.125"},
  };
  for (const Case& c : cases) EXPECT_EQ(CorrectedSeconds(c.typed), c.stored) << c.typed;
}

// A whole run of the editor in a temporary directory, driven by scripted keys.
class EditorRun : public ::testing::Test {
 protected:
  // Runs until the editor ends; the test fails when the script ran out first.
  EditorEnd Run() {
    try {
      return RunQuestionEditor(screen.teletype, kQuestionFileName);
    } catch (const testing::OutOfKeys&) {
      // ADD_FAILURE marks the test as failed without leaving the function, so the value returned
      // below cannot make a case that expects EditorEnd::Failed pass by accident.
      ADD_FAILURE() << "the editor waited for more keys";
      return EditorEnd::Failed;
    }
  }
  // Runs until the script runs out, to look at the screen at that point.
  void RunUntilKeysRunOut() {
    // The exception leaves the editor in the middle of its wait for a key, so the screen keeps
    // exactly what had been drawn by then. A following run begins at the menu again.
    try {
      RunQuestionEditor(screen.teletype, kQuestionFileName);
      ADD_FAILURE() << "the editor ended before the script did";
    } catch (const testing::OutOfKeys&) {
    }
  }
  void WriteQuestions(const Lines& plainLines) {
    std::string text;
    for (const std::string& line : plainLines) {
      // Each line is scrambled by itself and the line end stays plain, so the file can still be
      // split into lines. An empty list gives an existing file of no bytes, and the editor then
      // asks nothing about a missing file.
      text += bonus::Scrambled(line, bonus::QuestionFileKey()) + "\r\n";
    }
    dir.Write(kQuestionFileName, text);
  }
  Lines PlainLines() {
    Lines lines =
        bonus::SplitFileLines(dir.Read(kQuestionFileName), 10000, bonus::Overflow::Refuse);
    // Scrambling with the same key a second time gives the plain text back, so no separate inverse
    // is needed. It has to follow the split, because the key was applied line by line.
    for (std::string& line : lines) bonus::ScrambleText(line, bonus::QuestionFileKey());
    return lines;
  }
  // Types the six entries, each ended by Enter.
  void TypeEntries(const Lines& entries) {
    for (const std::string& entry : entries) screen.keys.Type(entry + "\r");
  }

  // The editor and std::filesystem are given the bare file name, so this directory has to be the
  // current one for as long as the test runs.
  door::testing::TempWorkDir dir;
  testing::EditorScreen screen;
};

// The tests below lean on these words: "france" occurs only in the first question, so a deletion
// by that keyword has a single match. Changing a text can change how often a question is offered
// and put the scripted keys out of step.
const Lines kThreeQuestions = {
    "Capital of France?", "",           "", "Answer: ",  "Paris",    " 5",
    "Largest planet?",    "",           "", "Answer: ",  "Jupiter",  " 8",
    "Who painted the",    "Mona Lisa?", "", "Painter: ", "Leonardo", " 7",
};

TEST_F(EditorRun, TheMenu) {
  WriteQuestions(kThreeQuestions);
  RunUntilKeysRunOut();
  EXPECT_EQ(screen.Text(3, 22, 26), "EDIT EVENTS IN TAVI-ON-GO!");
  EXPECT_EQ(screen.image.At(3, 22), (door::Cell{'E', 6, 0}));
  EXPECT_EQ(screen.Row(5), "A - Add questions.");
  EXPECT_EQ(screen.Row(6), "D - Delete a question.");
  EXPECT_EQ(screen.Row(7), "Q - Quit.");
  EXPECT_EQ(screen.Row(8), "");
  EXPECT_EQ(screen.Row(9), "Add or Delete <A/D>?");
  EXPECT_EQ(screen.Row(10), "");  // the file exists: no question about it
}

TEST_F(EditorRun, MenuAnswersThatEndTheProgram) {
  struct Case {
    std::string answer;
    EditorEnd end;
  };
  const Case cases[] = {{"q", EditorEnd::Quit},
                        {"Quit", EditorEnd::Quit},
                        {"", EditorEnd::Unlisted},
                        {"x", EditorEnd::Unlisted}};
  WriteQuestions(kThreeQuestions);
  for (const Case& c : cases) {
    screen.keys.Type(c.answer + "\r");
    EXPECT_EQ(Run(), c.end) << c.answer;
    // The queue is shared by all the cases, so a key left over here would become the start of the
    // next answer.
    EXPECT_TRUE(screen.keys.Done());
  }
  EXPECT_EQ(PlainLines(), kThreeQuestions);
}

TEST_F(EditorRun, AMissingFileIsAskedAboutButNotCreated) {
  screen.keys.Type("N\r");
  EXPECT_EQ(Run(), EditorEnd::NoNewFile);
  EXPECT_EQ(screen.Row(10), "         The File <TAVIEVNT.DAT> is missing; start new one? N");
  EXPECT_FALSE(dir.Exists(kQuestionFileName));

  screen.keys.Type("\rq\r");  // an empty answer goes on to the menu
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_EQ(screen.Row(9), "Add or Delete <A/D>? q");
  // Going on without a file writes nothing by itself; the file appears once a question is saved,
  // as the next test shows.
  EXPECT_FALSE(dir.Exists(kQuestionFileName));
}

TEST_F(EditorRun, AddingAQuestionIntoAMissingFileCreatesItWithSixLines) {
  screen.keys.Type("yes\rA\r");
  TypeEntries({"What is 6 x 7?", "", "", "Answer: ", "42", "25"});
  screen.keys.Type("Y\r");
  screen.keys.Type("Q\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  // The 25 seconds typed are stored as " 10", the upper limit behind the blank of the stored form;
  // the other five lines are kept as typed.
  EXPECT_EQ(PlainLines(), (Lines{"What is 6 x 7?", "", "", "Answer: ", "42", " 10"}));
  EXPECT_EQ(screen.Row(10), "");  // back at the menu, the file is there now
}

TEST_F(EditorRun, TheEntryScreen) {
  WriteQuestions(kThreeQuestions);
  screen.keys.Type("a\r");
  TypeEntries({"Question one", "two", "three", "Answer: ", "yes", "2.5"});
  RunUntilKeysRunOut();  // at "All correct?"
  const std::string blueBlock(28, ' ');
  EXPECT_EQ(screen.Row(9), "Add or Delete <A/D>? a");  // the menu stays above row 11
  EXPECT_EQ(screen.Row(11), "The question/event must fit in the blocks below:");
  EXPECT_EQ(screen.Row(12), "Don't type past the blue; press enter when done with each line.");
  const Lines typedRows = {"Question one", "two", "three", "Answer: "};
  for (int row = 13; row <= 16; ++row) {
    // Appending 28 blanks and cutting at 28 pads a text to the width of the block: "two" is
    // followed by 25 blanks.
    EXPECT_EQ(screen.Text(row, 1, 28), (typedRows[row - 13] + blueBlock).substr(0, 28));
    EXPECT_EQ(screen.image.At(row, 1),
              (door::Cell{static_cast<uint8_t>(typedRows[row - 13][0]), 6, 1}));
    // Cells nobody typed on keep the block's own colours, 1 on 1, while typed characters are 6 on
    // 1. None of the four texts reaches column 28.
    EXPECT_EQ(screen.image.At(row, 28), (door::Cell{' ', 1, 1}));
    EXPECT_EQ(screen.Text(row, 34, 13), "<press enter>");
    EXPECT_EQ(screen.image.At(row, 34).fg, 1);
    EXPECT_EQ(screen.image.At(row, 34).bg, 0);
  }
  EXPECT_EQ(screen.Row(18), "Type the correct answer:");
  EXPECT_EQ(screen.image.At(18, 1), (door::Cell{'T', 6, 0}));
  EXPECT_EQ(screen.Row(19), "yes");
  EXPECT_EQ(screen.image.At(19, 28), (door::Cell{' ', 1, 1}));
  EXPECT_EQ(screen.Row(21), "How many seconds shall the player have to answer (min 1 / max 10)?");
  EXPECT_EQ(screen.Row(22), "2.5");  // shown as typed
  EXPECT_EQ(screen.Row(23), "All correct? <Y> (Or Q to quit..)?");
  EXPECT_EQ(screen.image.At(23, 1), (door::Cell{'A', 6, 0}));
}

TEST_F(EditorRun, ThirtyCharactersHoldTwentyEightAndTheBackspaceRule) {
  WriteQuestions({});
  screen.keys.Type("A\r");
  screen.keys.Type("abcdefghijklmnopqrstuvwxyz0123");
  screen.keys.Type("\b\b");
  RunUntilKeysRunOut();
  // One column more than the block is compared, to show that the 29th and 30th characters did not
  // spill past it.
  EXPECT_EQ(screen.Text(13, 1, 29), "abcdefghijklmnopqrstuvwxyz03 ");

  screen.keys.Type("A\r");
  screen.keys.Type("abcdefghijklmnopqrstuvwxyz0123");
  screen.keys.Type("\b\b\b");
  RunUntilKeysRunOut();
  EXPECT_EQ(screen.Text(13, 1, 28), "abcdefghijklmnopqrstuvwxyz0 ");
  // The third backspace takes the position from 28 to 27 and blanks the last cell in the typing
  // colours, 6 on 1, so it differs from a cell that was never typed on.
  EXPECT_EQ(screen.image.At(13, 28), (door::Cell{' ', 6, 1}));

  screen.keys.Type("A\r");
  screen.keys.Type("abcdefghijklmnopqrstuvwxyz0123\b\b\b\r");
  TypeEntries({"", "", "", "", "5"});
  screen.keys.Type("y\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_EQ(PlainLines(), (Lines{"abcdefghijklmnopqrstuvwxyz0", "", "", "", "", " 5"}));
}

TEST_F(EditorRun, CursorKeysAreIgnoredAndALoneEscapeEndsWithoutSaving) {
  WriteQuestions(kThreeQuestions);
  screen.keys.Type("A\rWhat");
  screen.keys.Press({'\0', 'K'});  // cursor left
  screen.keys.Press({'\0', '<'});  // F2
  screen.keys.Type("?");
  RunUntilKeysRunOut();
  EXPECT_EQ(screen.Text(13, 1, 6), "What? ");

  screen.keys.Type("A\rWhat?\rline 2\r");
  // Escape arrives in the third entry, with two lines already finished; none of this half-typed
  // question may reach the file.
  screen.keys.Press("\x1b");
  EXPECT_EQ(Run(), EditorEnd::Escaped);
  EXPECT_EQ(PlainLines(), kThreeQuestions);
}

TEST_F(EditorRun, AllCorrectQDropsTheQuestionAndAnythingElseStartsAgain) {
  WriteQuestions({});
  screen.keys.Type("A\r");
  TypeEntries({"dropped", "", "", "", "", "3"});
  screen.keys.Type("Q\r");  // back to the menu, nothing written
  screen.keys.Type("A\r");
  TypeEntries({"typo", "", "", "", "", "3"});
  screen.keys.Type("no\r");  // the screen is cleared and the entries start again
  RunUntilKeysRunOut();
  EXPECT_EQ(screen.Row(3), "");  // the menu is not drawn again
  EXPECT_EQ(screen.Row(11), "The question/event must fit in the blocks below:");
  EXPECT_EQ(screen.Text(13, 1, 4), "    ");
  // Neither the question dropped with "Q" nor the one answered "no" has been written.
  EXPECT_EQ(dir.Read(kQuestionFileName), "");

  screen.keys.Type("A\r");
  TypeEntries({"typo", "", "", "", "", "3"});
  screen.keys.Type("no\r");
  TypeEntries({"fixed", "", "", "", "", "3"});
  screen.keys.Type("y\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_EQ(PlainLines(), (Lines{"fixed", "", "", "", "", " 3"}));
}

TEST_F(EditorRun, AKeywordInTheSecondsLineOfTheThirdQuestionOffersAndDeletesIt) {
  WriteQuestions(kThreeQuestions);
  screen.keys.Type("d\r7\r");  // " 7" is the third question's seconds, in no other line
  RunUntilKeysRunOut();
  EXPECT_EQ(screen.Row(11), "What is a keyword in the question or answer you want to delete?");
  EXPECT_EQ(screen.Row(12), "? 7");
  EXPECT_EQ(screen.Row(13), "");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(screen.Text(14 + i, 1, 20),
              (kThreeQuestions[12 + i] + std::string(20, ' ')).substr(0, 20));
  }
  EXPECT_EQ(screen.Row(20), "");
  EXPECT_EQ(screen.Row(21), "Do you want to delete this question?");
  EXPECT_EQ(PlainLines(), kThreeQuestions);

  screen.keys.Type("d\r7\ry\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  // A match in one line removes all six lines of its question, which leaves the first twelve.
  EXPECT_EQ(PlainLines(), Lines(kThreeQuestions.begin(), kThreeQuestions.begin() + 12));
}

TEST_F(EditorRun, AQuestionIsOfferedOnceForEachMatchingLineAndDecliningAllIsNotFound) {
  const Lines spelling = {"Spell banana", "", "", "Word: ", "banana", " 5"};
  Lines file = kThreeQuestions;
  // Index 6 is a question boundary, so the new question becomes the second one and the groups of
  // six stay aligned.
  file.insert(file.begin() + 6, spelling.begin(), spelling.end());
  WriteQuestions(file);
  screen.keys.Type("D\rBanana\r");
  screen.keys.Type("n\r");   // offered for line 1
  screen.keys.Type("no\r");  // and again for line 5
  RunUntilKeysRunOut();
  // A first offer also ends on row 21, so it is the "no", not "n", that shows this to be the
  // second.
  EXPECT_EQ(screen.Row(21), "Do you want to delete this question? no");
  EXPECT_EQ(screen.Row(22), "");
  EXPECT_EQ(screen.Row(23), "That keyword is not found.");
  EXPECT_EQ(screen.Row(24), "");
  EXPECT_EQ(screen.Row(25), "Press any key...");
  EXPECT_EQ(screen.Row(14), "Spell banana");  // the second showing, scrolled up
  EXPECT_EQ(screen.Row(18), "banana");

  screen.keys.Type("D\rBanana\rn\rno\r\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_TRUE(screen.keys.Done());
  EXPECT_EQ(PlainLines(), file);
}

TEST_F(EditorRun, TheEmptyKeywordIsInEveryLineThatIsNotEmpty) {
  // If the five empty lines matched as well, one "n" would not be enough to decline every offer
  // and the remaining keys would answer the wrong prompts.
  WriteQuestions({"", "", "", "", "", " 5"});
  screen.keys.Type("d\r\r");  // matches line 6 only
  screen.keys.Type("n\r");
  screen.keys.Type("\rq\r");  // "Press any key...", then the menu
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_TRUE(screen.keys.Done());
}

TEST_F(EditorRun, DeletingTheOnlyQuestionLeavesAnEmptyFile) {
  WriteQuestions(Lines(kThreeQuestions.begin(), kThreeQuestions.begin() + 6));
  screen.keys.Type("d\rfrance\rY\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  // The file must stay, with no bytes in it, rather than vanish along with its last question.
  EXPECT_TRUE(dir.Exists(kQuestionFileName));
  EXPECT_EQ(dir.Read(kQuestionFileName), "");
}

TEST_F(EditorRun, TheUnlistedWordTogglesTheFileAndTwiceGivesItBack) {
  WriteQuestions(kThreeQuestions);
  const std::string original = dir.Read(kQuestionFileName);
  screen.keys.Type("zumba!\r");
  EXPECT_EQ(Run(), EditorEnd::Toggled);
  std::string plain;
  for (const std::string& line : kThreeQuestions) plain += line + "\r\n";
  EXPECT_EQ(dir.Read(kQuestionFileName), plain);

  // The same operation now meets plain lines and scrambles them; the result must equal the first
  // file byte for byte, line ends included.
  screen.keys.Type("ZUMB\r");
  EXPECT_EQ(Run(), EditorEnd::Toggled);
  EXPECT_EQ(dir.Read(kQuestionFileName), original);
}

TEST_F(EditorRun, FailuresEndSilentlyAndLeaveTheFileAsItWas) {
  struct Case {
    std::string what;
    int fileLines;  // -1: no file
    std::string keys;
  };
  // Without a file, the first Enter agrees to start a new one, and the deletion or toggle then
  // fails for want of it. 602 lines are one more than the 601 that a deletion still takes.
  const Case cases[] = {
      {"delete without a file", -1, "\rd\rx\r"},
      {"toggle without a file", -1, "\rzumb\r"},
      {"delete in 602 lines", 602, "d\rline\r"},
      {"toggle of 602 lines", 602, "zumb\r"},
  };
  for (const Case& c : cases) {
    // Clears away the file of the case before; std::filesystem::remove only returns false when
    // there is none.
    std::filesystem::remove(kQuestionFileName);
    if (c.fileLines >= 0) {
      Lines lines;
      for (int i = 1; i <= c.fileLines; ++i) lines.push_back("line " + std::to_string(i));
      WriteQuestions(lines);
    }
    const std::string before = dir.Read(kQuestionFileName);
    screen.keys.Type(c.keys);
    EXPECT_EQ(Run(), EditorEnd::Failed) << c.what;
    EXPECT_TRUE(screen.keys.Done()) << c.what;
    EXPECT_EQ(dir.Exists(kQuestionFileName), c.fileLines >= 0) << c.what;
    EXPECT_EQ(dir.Read(kQuestionFileName), before) << c.what;
  }
}

// A damaged file (a line longer than any question file holds, or 2 GB of zeros) is
// refused by the deletion and by the toggle, which read it the same way: the editor ends,
// the line the sysop is given names the file and the damage, and the file is as it was.
TEST_F(EditorRun, ADamagedFileIsRefusedByTheDeletionAndTheToggle) {
  struct Case {
    std::string what;
    bool hugeHole;  // a sparse file of 2 GB, all zeros
    std::string keys;
    std::string line;  // what the sysop reads on standard error
  };
  const std::string longLine =
      "qmaker: error 9, Subscript out of range: TAVIEVNT.DAT: damaged: line 7 is longer than "
      "255 characters";
  const std::string hugeLine =
      "qmaker: error 9, Subscript out of range: TAVIEVNT.DAT: damaged: line 1 is longer than "
      "255 characters";
  const Case cases[] = {
      {"delete, a line of 256", false, "d\rfrance\r", longLine},
      {"toggle, a line of 256", false, "zumb\r", longLine},
      {"delete, 2 GB of zeros", true, "d\rfrance\r", hugeLine},
      {"toggle, 2 GB of zeros", true, "zumb\r", hugeLine},
  };
  for (const Case& c : cases) {
    Lines lines(kThreeQuestions.begin(), kThreeQuestions.begin() + 6);
    lines.push_back(std::string(256, 'x'));
    WriteQuestions(lines);
    if (c.hugeHole) {
      dir.Write(kQuestionFileName, "");
      std::filesystem::resize_file(kQuestionFileName, uintmax_t{2} << 30);
    }
    // The 2 GB file is not read into memory for the comparison; its size is checked after the run
    // instead.
    const std::string before = c.hugeHole ? "" : dir.Read(kQuestionFileName);
    screen.keys.Type(c.keys);
    EditorFailure failure;
    EXPECT_EQ(RunQuestionEditor(screen.teletype, kQuestionFileName, &failure), EditorEnd::Failed)
        << c.what;
    EXPECT_TRUE(screen.keys.Done()) << c.what;
    EXPECT_EQ(door::FatalErrorLine("qmaker", failure.number, failure.what), c.line) << c.what;
    if (c.hugeHole) {
      EXPECT_EQ(std::filesystem::file_size(kQuestionFileName), uintmax_t{2} << 30) << c.what;
    } else {
      EXPECT_EQ(dir.Read(kQuestionFileName), before) << c.what;
    }
  }
}

TEST_F(EditorRun, SixHundredAndOneLinesAreStillTakenForADeletion) {
  Lines lines;
  // 601 lines are a hundred whole questions and one line over. Only that last line contains the
  // keyword, so the deletion takes the incomplete group and leaves 600.
  for (int i = 1; i <= 601; ++i) lines.push_back("line " + std::to_string(i));
  WriteQuestions(lines);
  screen.keys.Type("d\rLINE 601\ry\rq\r");
  EXPECT_EQ(Run(), EditorEnd::Quit);
  EXPECT_EQ(PlainLines(), Lines(lines.begin(), lines.begin() + 600));
}

}  // namespace
}  // namespace editor
