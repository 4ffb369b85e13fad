/*
 * Checks the editor's teletype on a screen of 80 columns and 25 rows: where printed text lands,
 * which colours it takes and what a typed answer gives back. Keys are queued before a question is
 * asked, because Ask and AskPlain read them until Enter before they return.
 */
#include "editor/teletype.h"

#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace editor {
namespace {

using testing::EditorScreen;

TEST(Teletype, LinesGoDownTheScreenAndScrollAtTheBottom) {
  EditorScreen screen;
  screen.teletype.SetColours(6, 0);
  screen.teletype.PrintLine("line 1");
  screen.teletype.SetColours(2, 1);
  for (int n = 2; n <= 25; ++n) screen.teletype.PrintLine("line " + std::to_string(n));
  // Line 25 was printed on row 25; the line end after it scrolled everything up.
  EXPECT_EQ(screen.Row(1), "line 2");
  EXPECT_EQ(screen.Row(24), "line 25");
  EXPECT_EQ(screen.Row(25), "");
  EXPECT_EQ(screen.image.At(1, 1).fg, 2);
  EXPECT_EQ(screen.image.At(25, 1).bg, 1);  // the new row takes the current background
  EXPECT_EQ(screen.teletype.Row(), 25);
  EXPECT_EQ(screen.teletype.Column(), 1);

  screen.teletype.Print("after");
  EXPECT_EQ(screen.Row(25), "after");
}

TEST(Teletype, TextPastColumnEightyGoesOnAtTheNextRow) {
  EditorScreen screen;
  screen.teletype.Locate(3, 75);
  screen.teletype.Print("0123456789");
  // Six characters fit in columns 75 to 80; the other four continue at column 1 of row 4.
  EXPECT_EQ(screen.Text(3, 75, 6), "012345");
  EXPECT_EQ(screen.Row(4), "6789");
}

TEST(Teletype, PositionedPrintsKeepTheCurrentColours) {
  EditorScreen screen;
  screen.teletype.SetColours(6, 1);
  screen.teletype.PrintAt(13, 34, "<press enter>", 1, 0);
  screen.teletype.Locate(13, 1);
  screen.teletype.Print("x");
  EXPECT_EQ(screen.image.At(13, 34), (door::Cell{'<', 1, 0}));
  EXPECT_EQ(screen.image.At(13, 1), (door::Cell{'x', 6, 1}));
}

TEST(Teletype, AskShowsTheQuestionMarkEchoesAndLetsBackspaceEdit) {
  EditorScreen screen;
  screen.teletype.Locate(9, 1);
  screen.keys.Type("Dx");
  screen.keys.Press("\x7f");       // Backspace as a Linux terminal sends it
  screen.keys.Press("\x01");       // control characters are refused
  screen.keys.Press({'\0', 'H'});  // and so are cursor keys
  screen.keys.Press("\xe9");       // and characters above 7 bits
  // "D" is all that is left by now; "el" is typed, erased and typed again, giving "Del".
  screen.keys.Type("el\b\bel\r");
  EXPECT_EQ(screen.teletype.Ask("Add or Delete <A/D>"), "Del");
  EXPECT_EQ(screen.Row(9), "Add or Delete <A/D>? Del");
  EXPECT_EQ(screen.teletype.Row(), 10);
  EXPECT_EQ(screen.teletype.Column(), 1);
  EXPECT_GT(screen.presents, 0);
}

TEST(Teletype, BackspaceAtTheStartOfTheAnswerLeavesThePromptAlone) {
  EditorScreen screen;
  screen.keys.Type("\b\bok\r");
  EXPECT_EQ(screen.teletype.AskPlain("Press any key..."), "ok");
  EXPECT_EQ(screen.Row(1), "Press any key...ok");
}

TEST(Teletype, ATypedLineStaysOnItsRow) {
  EditorScreen screen;
  screen.teletype.Locate(5, 70);
  screen.keys.Type("abcdefghijkl\r");
  // "Key? " fills columns 70 to 74, so six characters fit; "g" to "l" are dropped, not wrapped.
  EXPECT_EQ(screen.teletype.Ask("Key"), "abcdef");  // columns 75 to 80
  EXPECT_EQ(screen.Text(5, 70, 11), "Key? abcdef");
  EXPECT_EQ(screen.Row(6), "");
}

}  // namespace
}  // namespace editor
