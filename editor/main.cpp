// qmaker: the sysop's editor for the bonus questions in TAVIEVNT.DAT, run at the
// local console. It needs a terminal; its only arguments are a lone --help, -h, /? or
// --version, answered on standard output. Other arguments are ignored.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "about/about.h"
#include "door/core/error_numbers.h"
#include "door/core/screen_image.h"
#include "door/files/file_ops.h"
#include "door/platform/console_terminal.h"
#include "door/ports/console.h"
#include "door/runtime/sysop_notice.h"
#include "editor/key_source.h"
#include "editor/question_editor.h"
#include "editor/teletype.h"
#include "questions/question_file.h"

namespace {

constexpr char kUsage[] =
    "usage: qmaker\n"
    "       qmaker --help | -h | /?\n"
    "       qmaker --version\n"
    "\n"
    "Adds and deletes the bonus questions of tavi-on in TAVIEVNT.DAT in the current\n"
    "directory; run it at a terminal in the door's data directory. See qmaker(6).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto status = about::AnswerHelpOrVersion(args, "qmaker", kUsage)) return *status;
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
  editor::EditorFailure failure{door::kInternalError, "qmaker"};
  try {
    door::RemoveStaleTemporaries({bonus::kQuestionFileName});  // left by a killed qmaker
    door::ScreenImage image;
    editor::ConsoleKeySource keys(*console, [&] { console->Present(image); });
    editor::Teletype teletype(image, keys, [&] { console->Present(image); });
    const editor::EditorEnd end =
        editor::RunQuestionEditor(teletype, bonus::kQuestionFileName, &failure);
    status = end == editor::EditorEnd::Failed ? 1 : 0;
  } catch (...) {
    failure = {door::kInternalError, "qmaker"};
    status = 1;
  }
  console->Restore();
  // Nothing on the editor's screen; one line for the sysop once the terminal is back.
  if (status != 0) {
    const std::string line = door::FatalErrorLine("qmaker", failure.number, failure.what) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  return status;
}
