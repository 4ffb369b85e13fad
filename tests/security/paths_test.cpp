// A file path from the configuration (the drop-file line, the configuration path on the
// command line) is only ever opened, never interpreted: shell metacharacters, ".." and
// %NAME% groups that expand to odd values give a path like any other. It names a file
// that is read, or it names none and the fatal path logs it exactly as it was expanded;
// nothing is run, nothing is created, and nothing waits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/runtime/context.h"
#include "door/runtime/program.h"
#include "door/runtime/startup.h"
#include "testing/harness.h"

namespace security {
namespace {

// The drop file every case that finds one reads: COM0 (local mode), the caller's name.
std::string DoorSys(const std::string& name) {
  std::string text = "COM0:\r\n";
  for (int line = 2; line <= 20; ++line) text += (line == 10 ? name : std::string("1")) + "\r\n";
  return text;
}

std::string Config(const std::string& dropLine) {
  return "NO\r\n\r\n\r\n\r\n\r\n0\r\n" + dropLine + "\r\n3\r\n";
}

// Splits at CR LF and keeps empty lines, so an index is the log's line number less one. Text after
// the last CR LF is dropped: "a\r\n\r\nb" gives "a" and "".
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  return lines;
}

// Sets environment variables for the length of a case.
class Variables {
 public:
  // Overwrites a variable that is already set. The list is kept as a member because the destructor
  // needs the names again.
  explicit Variables(std::vector<std::pair<std::string, std::string>> values)
      : values_(std::move(values)) {
    for (const auto& [name, value] : values_) setenv(name.c_str(), value.c_str(), 1);
  }
  // Removes the variables instead of putting earlier values back, so a case should use names
  // nothing else in the process relies on.
  ~Variables() {
    for (const auto& [name, value] : values_) unsetenv(name.c_str());
  }
  // A copy's destructor would unset the variables while the first object still needs them.
  Variables(const Variables&) = delete;
  Variables& operator=(const Variables&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// What the test creates at madePath before start-up runs.
enum class Made { File, Directory, Fifo, Nothing };

struct PathCase {
  const char* what;
  std::string configPath;  // the command line's first argument
  std::string dropLine;    // configuration line 7; "{DIR}" is the working directory's name
  std::vector<std::pair<std::string, std::string>> variables;
  std::string madePath;  // what exists under that name in the working directory
  Made made;
  int error;               // 0: start-up reads the drop file; else the logged error
  std::string loggedPath;  // for an error: line 4 of the log record
};

// GoogleTest finds this by argument lookup and prints the case's short name instead of the
// struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.what;
}

class ConfigurationPaths : public ::testing::TestWithParam<PathCase> {};

// Builds the working directory for one case, runs the real start-up in it, then checks three
// things: the returned status, the error log, and the number of directory entries.
TEST_P(ConfigurationPaths, AreOnlyOpened) {
  const PathCase& c = GetParam();
  door::testing::Scenario s(door::WallTime{2026, 3, 10, 14, 0, 0, 0}, /*remoteCaller=*/false);
  std::string dropLine = c.dropLine;
  // The directory's name is known only at run time. If it were "w1", "../{DIR}/sub/../DOOR.SYS"
  // would become "../w1/sub/../DOOR.SYS", which leads back to DOOR.SYS in the working directory.
  // The 5 is the length of "{DIR}".
  if (const size_t at = dropLine.find("{DIR}"); at != std::string::npos) {
    dropLine.replace(at, 5, s.dir.Path().filename().string());
  }
  s.dir.Write(c.configPath, Config(dropLine));
  // The paths with "sub/.." need this directory to exist, since POSIX looks up "sub" before
  // stepping back out of it.
  std::filesystem::create_directory(s.dir.Path() / "sub");
  const std::filesystem::path made = s.dir.Path() / c.madePath;
  switch (c.made) {
    case Made::File:
      s.dir.Write(c.madePath, DoorSys("Path Caller"));
      break;
    case Made::Directory:
      std::filesystem::create_directory(made);
      break;
    case Made::Fifo:
      // No process opens the writing end, so an ordinary blocking open for reading would hang the
      // test here instead of giving the expected error 75.
      ASSERT_EQ(mkfifo(made.c_str(), 0600), 0);
      break;
    case Made::Nothing:
      break;
  }
  // A named object, so the variables stay set through start-up until the test body ends; an
  // unnamed temporary would unset them at once.
  const Variables variables(c.variables);
  // Counted after the configuration, "sub" and the case's own entry are in place, so the later
  // difference holds just what start-up added. Only direct entries count, not the contents of
  // "sub".
  const auto before = std::distance(std::filesystem::directory_iterator(s.dir.Path()),
                                    std::filesystem::directory_iterator());

  // The configuration path is passed as one argument, the same string the file was written under,
  // so its spaces and metacharacters must survive unchanged for the file to be found.
  const int status = door::RunDoorProgram(
      s.ctx, [&] { door::DoorStartup(s.ctx, door::ParseCommandLine({c.configPath})); });

  const std::string log = s.dir.Read("ERROR.LOG");
  if (c.error == 0) {
    EXPECT_EQ(status, 0) << log;
    // The name is padded with blanks to 20 characters. It appears only in the file made for this
    // case, so a match shows that this file was the one read.
    EXPECT_EQ(s.ctx.UserName, "Path Caller         ");
    EXPECT_EQ(log, "");
  } else {
    EXPECT_EQ(status, 1);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), 4u) << log;
    // The blanks on both sides make the number match whole: error 53 must appear as " 53 ". Taking
    // four characters fits two-digit errors only.
    EXPECT_EQ(lines[2].substr(0, 4), " " + std::to_string(c.error) + " ");
    EXPECT_EQ(lines[3], c.loggedPath) << "the log names the path exactly as expanded";
  }
  // Nothing was run: the only new file is the error log of a failed start-up.
  const auto after = std::distance(std::filesystem::directory_iterator(s.dir.Path()),
                                   std::filesystem::directory_iterator());
  // A command such as "touch PWNED" run in this directory would add an entry and break the count,
  // as would a log left by a successful start-up.
  EXPECT_EQ(after, before + (c.error == 0 ? 0 : 1));
}

// Each replacement turns the group into itself plus one "x", so the group stays in front while the
// x's pile up behind it: after two rounds "%TAVI_SEC_SELF%xxDOOR.SYS". After 64 rounds the
// expansion stops, leaving the group unexpanded before 64 x's.
const std::string kSelfRepeated = "%TAVI_SEC_SELF%" + std::string(64, 'x') + "DOOR.SYS";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationPaths,
    ::testing::Values(PathCase{"ShellMetacharactersInTheDropFileName",
                               "tavi.cfg",
                               "drop $(touch PWNED) `touch PWNED2`; | & > < * ? DOOR.SYS",
                               {},
                               "drop $(touch PWNED) `touch PWNED2`; | & > < * ? DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"ShellMetacharactersInTheConfigurationPath",
                               "cfg $(touch PWNED);`id`|x.cfg",
                               "DOOR.SYS",
                               {},
                               "DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"DotDotOutAndBackIn",
                               "tavi.cfg",
                               "../{DIR}/sub/../DOOR.SYS",
                               {},
                               "DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"GroupExpandsToDotDot",
                               "tavi.cfg",
                               "%TAVI_SEC_UP%DOOR.SYS",
                               {{"TAVI_SEC_UP", "sub/../"}},
                               "DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"GroupExpandsToShellSyntax",
                               "tavi.cfg",
                               "%TAVI_SEC_CMD%DOOR.SYS",
                               {{"TAVI_SEC_CMD", "$(touch PWNED)`id`;"}},
                               "$(touch PWNED)`id`;DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"GroupExpandsToALonePercent",
                               "tavi.cfg",
                               "%TAVI_SEC_PCT%DOOR.SYS",
                               {{"TAVI_SEC_PCT", "%"}},
                               "%DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"UnsetGroupIsEmpty",
                               "tavi.cfg",
                               "%TAVI_SEC_UNSET%DOOR.SYS",
                               {},
                               "DOOR.SYS",
                               Made::File,
                               0,
                               ""},
                      PathCase{"GroupThatNamesItselfStopsAfter64",
                               "tavi.cfg",
                               "%TAVI_SEC_SELF%DOOR.SYS",
                               {{"TAVI_SEC_SELF", "%TAVI_SEC_SELF%x"}},
                               "DOOR.SYS",
                               Made::File,
                               53,
                               kSelfRepeated},
                      PathCase{"ExpandedPathThatNamesNothing",
                               "tavi.cfg",
                               "%TAVI_SEC_CMD%DOOR.SYS",
                               {{"TAVI_SEC_CMD", "$(touch PWNED)/"}},
                               "DOOR.SYS",
                               Made::File,
                               53,
                               "$(touch PWNED)/DOOR.SYS"},
                      PathCase{"ADirectoryIsNoFile",
                               "tavi.cfg",
                               "DOOR.SYS",
                               {},
                               "DOOR.SYS",
                               Made::Directory,
                               53,
                               "DOOR.SYS"},
                      PathCase{"AFifoIsNotWaitedOn",
                               "tavi.cfg",
                               "DOOR.SYS",
                               {},
                               "DOOR.SYS",
                               Made::Fifo,
                               75,
                               "DOOR.SYS"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace security
