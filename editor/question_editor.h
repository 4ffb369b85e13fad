// qmaker, the sysop's question editor: the main menu, adding a question with the
// single-key entry editor, deleting a question found by a keyword, and the unlisted
// menu word that turns the scrambling of the whole file on or off.
#pragma once

#include <string>
#include <string_view>

#include "door/ports/console.h"
#include "editor/teletype.h"

namespace editor {

// What a main-menu answer asks for (only its first characters count).
enum class MenuChoice { Toggle, Quit, Add, Delete, Leave };
MenuChoice ParseMenuAnswer(std::string_view answer);

// One entry of a new question being typed. `position` counts character keys minus
// backspaces (never below 0, not capped), so the text never holds more than 28
// characters: typing on past the end replaces the 28th.
struct Entry {
  static constexpr int kWidth = 28;
  std::string text;
  int position = 0;
};
enum class EntryStep {
  Typed,    // a character was taken; redraw the entry
  Erased,   // a backspace; redraw the entry and, below 28, a blank after it
  Done,     // Enter
  Escape,   // a lone Escape: the program ends, nothing is saved
  Ignored,  // function and cursor keys, characters outside printable 7-bit text
};
EntryStep ApplyEntryKey(Entry& entry, const door::LocalKey& key);

// The seconds entry as stored: the leading decimal number of the text (0 when there
// is none), held to 1..10, as a blank followed by the shortest decimal text of the
// value (" 5", " 2.5", " 10").
std::string CorrectedSeconds(std::string_view typed);

// How a run of the editor ended.
enum class EditorEnd {
  Quit,       // Q at the menu
  Unlisted,   // any other menu answer that names nothing, an empty one included
  NoNewFile,  // N at the missing-file question
  Escaped,    // Escape in an entry
  Toggled,    // after the toggle
  Failed,     // any failure: ended silently; the file is whole (old or new)
};

// What ended a run that Failed: the handler's error number and what failed (the file
// and the reason).
struct EditorFailure {
  int number = 0;
  std::string what;
};

// Runs the editor on the question file `path` until it ends; a failure is described in
// `failure` when given.
EditorEnd RunQuestionEditor(Teletype& teletype, const std::string& path,
                            EditorFailure* failure = nullptr);

}  // namespace editor
