// qmaker: the sysop's editor for the bonus questions in TAVIEVNT.DAT, run at the
// local console. It takes no arguments and needs a terminal.
#include <cstdio>
#include <exception>
#include <memory>

#include "bonus/question_file.h"
#include "door/console.h"
#include "door/file_ops.h"
#include "door/screen_image.h"
#include "editor/key_source.h"
#include "editor/question_editor.h"
#include "editor/teletype.h"

int main() {
  std::unique_ptr<door::LocalConsole> console;
  try {
    console = door::MakeTerminalConsole();
  } catch (const std::exception&) {
    console.reset();
  }
  if (!console || !console->HasTerminal() || console->PollFd() < 0) {
    std::fprintf(stderr, "qmaker: needs a terminal (standard input and output must be one)\n");
    return 2;
  }
  int status = 1;
  try {
    door::RemoveStaleTemporaries(bonus::kQuestionFileName);  // left by a killed qmaker
    door::ScreenImage image;
    editor::ConsoleKeySource keys(*console, [&] { console->Present(image); });
    editor::Teletype teletype(image, keys, [&] { console->Present(image); });
    const editor::EditorEnd end = editor::RunQuestionEditor(teletype, bonus::kQuestionFileName);
    status = end == editor::EditorEnd::Failed ? 1 : 0;
  } catch (...) {
    // Ends silently like every other failure of the editor.
    status = 1;
  }
  console->Restore();
  return status;
}
