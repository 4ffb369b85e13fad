/*
 * Runs the question editor as a loop of menu rounds: each round clears the screen, asks for a
 * choice and either acts on it and loops, or returns how the run ended. Adding gathers one
 * question entirely in memory and appends it only after a Y; deleting reads the whole file, finds
 * a question by keyword and writes back the lines that remain. Single-key entries pass through a
 * small state step that does no screen work, so the drawing stays with its caller. Errors thrown
 * at any depth unwind to the one public entry point, which turns them into a number and a text.
 */
#include "editor/question_editor.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "door/core/colours.h"
#include "door/core/error_numbers.h"
#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "questions/question_file.h"

namespace editor {
namespace {

using bonus::BonusQuestion;

// Text-mode colours.
using door::kBlack;
using door::kBlue;
using door::kBrown;

const std::string kBlock(Entry::kWidth, ' ');

// `upper` must be a capital letter, since the lower-case form is reached by adding 32. An empty
// answer matches nothing, so plain Enter is neither a yes nor a no.
bool StartsWithEither(std::string_view answer, char upper) {
  return !answer.empty() && (answer[0] == upper || answer[0] == upper + ('a' - 'A'));
}

// The leading decimal number of a text: blanks skipped, an optional sign, digits with
// an optional fraction. 0 when the text does not begin with one.
double LeadingNumber(std::string_view text) {
  constexpr door::NumberRules kRules{door::LeadingBlanks::Spaces, true, true};
  const door::ScannedNumber number = door::ScanNumber(text, kRules);
  if (!number.HasDigits()) return 0;
  // A bare fraction gets a zero in front: ".5" is converted as "0.5".
  std::string digits = number.whole.empty() ? "0" : std::string(number.whole);
  if (!number.fraction.empty()) digits += "." + std::string(number.fraction);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)end;
  // from_chars leaves `value` untouched when the number is out of range, which would read as 0; a
  // huge value lets the caller's clamp settle on its upper limit instead.
  if (error == std::errc::result_out_of_range) value = 1e300;
  return number.negative ? -value : value;
}

// The single-key entry editor on `row`; false when Escape ends the program.
bool EditEntry(Teletype& teletype, int row, std::string& text) {
  // The text is built in a local entry and copied out only on Enter, so Escape leaves the caller's
  // string as it was.
  Entry entry;
  teletype.Locate(row, 1);
  for (;;) {
    switch (ApplyEntryKey(entry, teletype.WaitKey())) {
      case EntryStep::Done:
        text = entry.text;
        return true;
      case EntryStep::Escape:
        return false;
      case EntryStep::Typed:
        teletype.Locate(row, 1);
        teletype.Print(entry.text);
        break;
      case EntryStep::Erased:
        teletype.Locate(row, 1);
        // The shorter text does not cover the character just erased, so a blank is printed over
        // it. At position 28 or above the text still fills the block, and a blank would land in
        // column 29.
        teletype.Print(entry.position < Entry::kWidth ? entry.text + " " : entry.text);
        break;
      case EntryStep::Ignored:
        break;
    }
  }
}

// A blue block of 28 blanks at column 1, then entries are typed in brown on blue.
void EntryBlock(Teletype& teletype, int row) {
  teletype.PrintAt(row, 1, kBlock, kBlue, kBlue);
  teletype.SetColours(kBrown, kBlue);
}

// What happens after a question was typed.
enum class AddResult { Menu, Escaped };

// Any answer but Q or Y at the end clears the screen and starts again with an empty question.
// Escape in an entry leaves before anything is written.
AddResult AddQuestion(Teletype& teletype, const std::string& path) {
  for (;;) {
    BonusQuestion question;
    teletype.PrintAt(11, 1, "The question/event must fit in the blocks below:", kBrown, kBlack);
    teletype.PrintAt(12, 1, "Don't type past the blue; press enter when done with each line.",
                     kBrown, kBlack);
    for (int row = 13; row <= 16; ++row) {
      teletype.PrintAt(row, 1, kBlock, kBlue, kBlue);
      teletype.PrintAt(row, 34, "<press enter>", kBlue, kBlack);
    }
    teletype.SetColours(kBrown, kBlue);
    int row = 13;
    for (int entry = 0; entry < bonus::kLinesPerQuestion; ++entry) {
      if (entry == BonusQuestion::kAnswer) {
        teletype.PrintAt(18, 1, "Type the correct answer:", kBrown, kBlack);
        EntryBlock(teletype, 19);
        row = 19;
      } else if (entry == BonusQuestion::kSeconds) {
        teletype.PrintAt(21, 1,
                         "How many seconds shall the player have to answer (min 1 / max 10)?",
                         kBrown, kBlack);
        EntryBlock(teletype, 22);
        row = 22;
      }
      if (!EditEntry(teletype, row, question.lines[entry])) return AddResult::Escaped;
      // Entries go down one row at a time except where the answer and the seconds jump to their
      // own blocks; after the loop `row` is the line below the last entry, where the closing
      // question goes.
      ++row;
    }
    // The screen keeps the seconds as typed; the file gets the corrected text.
    question.lines[BonusQuestion::kSeconds] =
        CorrectedSeconds(question.lines[BonusQuestion::kSeconds]);

    teletype.SetColours(kBrown, kBlack);
    teletype.Locate(row, 1);
    const std::string answer = teletype.Ask("All correct? <Y> (Or Q to quit..)");
    if (StartsWithEither(answer, 'Q')) return AddResult::Menu;
    teletype.Clear();
    if (StartsWithEither(answer, 'Y')) {
      bonus::AppendQuestion(path, question);
      return AddResult::Menu;
    }
  }
}

void DeleteQuestion(Teletype& teletype, const std::string& path) {
  teletype.Locate(11, 1);
  teletype.PrintLine("What is a keyword in the question or answer you want to delete?");
  const std::string keyword = door::UpperAscii(teletype.Ask(""));

  // The rewrite after a deletion is built from these lines alone, so a file read only in part
  // would lose its tail.
  std::vector<std::string> lines =
      bonus::ReadFileLines(path, bonus::kEditorLineCapacity, bonus::Overflow::Refuse);
  std::vector<std::string> upper;
  upper.reserve(lines.size());
  for (std::string& line : lines) {
    // `lines` becomes readable text in its original case, for showing and writing back; `upper`
    // holds the same indexes in capitals, to match the capitalised keyword.
    bonus::ScrambleText(line, bonus::QuestionFileKey());
    upper.push_back(door::UpperAscii(line));
  }

  const size_t groupSize = bonus::kLinesPerQuestion;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The empty keyword is in every line that is not empty.
    const bool contains =
        keyword.empty() ? !upper[i].empty() : upper[i].find(keyword) != std::string::npos;
    if (!contains) continue;
    // Rounds down to a multiple of the group size: a match at index groupSize + 1 gives first =
    // groupSize, the start of the second question.
    const size_t first = i - i % groupSize;  // the first line of the question holding line i
    teletype.PrintLine();
    for (size_t line = first; line < first + groupSize; ++line) {
      // A last question cut short in the file is shown with empty lines in place of the missing
      // ones.
      teletype.PrintLine(line < lines.size() ? lines[line] : std::string());
    }
    teletype.PrintLine();
    // Anything but Y resumes the search at the next line, so a question with another matching line
    // is offered again.
    if (!StartsWithEither(teletype.Ask("Do you want to delete this question"), 'Y')) continue;
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<long>(first));
    // Without this test a short last group would put the start iterator beyond the end of `lines`.
    if (first + groupSize < lines.size()) {
      kept.insert(kept.end(), lines.begin() + static_cast<long>(first + groupSize), lines.end());
    }
    bonus::RewriteScrambled(path, kept);
    return;
  }
  teletype.PrintLine();
  teletype.PrintLine("That keyword is not found.");
  teletype.PrintLine();
  teletype.AskPlain("Press any key...");
}

EditorEnd RunEditorSteps(Teletype& teletype, const std::string& path) {
  for (;;) {
    teletype.Clear();
    teletype.SetColours(kBrown, kBlack);
    teletype.PrintAt(3, 22, "EDIT EVENTS IN TAVI-ON-GO!", kBrown, kBlack);
    if (!door::FileExists(path)) {
      // The file is created by the first question added, not here.
      teletype.Locate(10, 10);
      const std::string answer = teletype.Ask("The File <TAVIEVNT.DAT> is missing; start new one");
      // Only N ends the run here; any other answer, an empty one included, goes on to the menu.
      if (StartsWithEither(answer, 'N')) return EditorEnd::NoNewFile;
    }
    teletype.Locate(5, 1);
    teletype.PrintLine("A - Add questions.");
    teletype.PrintLine("D - Delete a question.");
    teletype.PrintLine("Q - Quit.");
    teletype.PrintLine();
    switch (ParseMenuAnswer(teletype.Ask("Add or Delete <A/D>"))) {
      case MenuChoice::Toggle:
        bonus::ToggleQuestionFile(path);
        return EditorEnd::Toggled;
      case MenuChoice::Quit:
        return EditorEnd::Quit;
      case MenuChoice::Leave:
        return EditorEnd::Unlisted;
      case MenuChoice::Add:
        // A finished or abandoned question returns to the menu, where the file's existence is
        // tested afresh; only Escape ends the run.
        if (AddQuestion(teletype, path) == AddResult::Escaped) return EditorEnd::Escaped;
        break;
      case MenuChoice::Delete:
        DeleteQuestion(teletype, path);
        break;
    }
  }
}

}  // namespace

MenuChoice ParseMenuAnswer(std::string_view answer) {
  // Only the first four characters are compared, in either case; a shorter answer cannot match and
  // falls through to the single letters.
  if (door::UpperAscii(answer.substr(0, 4)) == "ZUMB") return MenuChoice::Toggle;
  struct FirstLetter {
    char letter;
    MenuChoice choice;
  };
  static constexpr FirstLetter kChoices[] = {
      {'Q', MenuChoice::Quit}, {'A', MenuChoice::Add}, {'D', MenuChoice::Delete}};
  for (const FirstLetter& entry : kChoices) {
    if (StartsWithEither(answer, entry.letter)) return entry.choice;
  }
  return MenuChoice::Leave;
}

// Changes only `entry`; the returned step tells the caller what to redraw.
EntryStep ApplyEntryKey(Entry& entry, const door::LocalKey& key) {
  if (key.size() == 1 && key[0] == kEscape) return EntryStep::Escape;
  if (IsEnterKey(key)) return EntryStep::Done;
  if (IsBackspaceKey(key)) {
    entry.position = std::max(0, entry.position - 1);
    // Positions past the width have no text of their own: after 30 typed characters, two
    // backspaces bring position to 28 and leave the text whole, and the third cuts it to 27.
    if (entry.text.size() > static_cast<size_t>(entry.position)) {
      entry.text.resize(static_cast<size_t>(entry.position));
    }
    return EntryStep::Erased;
  }
  if (!IsTypeableKey(key)) return EntryStep::Ignored;
  ++entry.position;
  if (entry.position <= Entry::kWidth) {
    entry.text += key;
  } else {
    // The 29th character keeps the first 27 and takes the place of the 28th.
    entry.text = entry.text.substr(0, Entry::kWidth - 1) + key;
  }
  return EntryStep::Typed;
}

std::string CorrectedSeconds(std::string_view typed) {
  // "abc" reads as 0 and "-3" as -3, and both become 1; "45" becomes 10; "2.50" stays 2.5 and is
  // stored as " 2.5".
  const double seconds = std::clamp(LeadingNumber(typed), 1.0, 10.0);
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, seconds);
  (void)error;  // a value of 1..10 always fits
  return " " + std::string(digits, end);
}

EditorEnd RunQuestionEditor(Teletype& teletype, const std::string& path, EditorFailure* failure) {
  // Every failure ends the editor without a word on its screen; a rewrite either
  // happened whole or not. What failed is handed back for the sysop's standard error.
  EditorFailure failed;
  // The handlers for particular standard exceptions must stand before the one for std::exception,
  // their base class, or it would take them all and their own numbers would be lost.
  try {
    return RunEditorSteps(teletype, path);
  } catch (const door::DoorError& error) {
    failed = {error.Number(), error.Reason()};
  } catch (const std::bad_alloc&) {
    failed = {door::kOutOfMemory, path};
  } catch (const std::out_of_range& error) {
    failed = {door::kSubscriptOutOfRange, error.what()};
  } catch (const std::overflow_error& error) {
    failed = {door::kOverflow, error.what()};
  } catch (const std::exception& error) {
    failed = {door::kInternalError, error.what()};
  }
  // Written only when the run failed, so after any other ending the caller's struct keeps what it
  // held.
  if (failure) *failure = failed;
  return EditorEnd::Failed;
}

}  // namespace editor
