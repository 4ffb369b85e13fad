// The error handler: messages, the errno mapping, the log record, the lock retry, the
// fatal path and the program wrapper.
#include "door/runtime/errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/core/dropfile.h"
#include "door/files/file_ops.h"
#include "door/runtime/lock_retry.h"
#include "door/runtime/output.h"
#include "door/runtime/program.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::Scenario;

// Sixty equal signs and one blank, the line that ends a log record. The trailing blank is part of
// the format, so a comparison without it fails.
const std::string kRule = std::string(60, '=') + " ";

// Cuts the text at each CR LF and drops the pair; an empty line stays as an empty string, and a
// lone CR or LF stays inside its line. A last line without CR LF is not returned but fails the
// test, so a caller that counts eight lines also knows that the record is properly ended.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // For "one\r\ntwo\r\n" the pairs are found at 3 and 8, so `start` goes 0, 5, 10 and ends at the
  // text's size.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// The last three numbers (11, 0 and 51) have no entry of their own: they share the fallback
// message and are no lock errors.
TEST(ErrorMessageTest, EveryNumberOfTheTableAndTheRest) {
  const struct {
    int number;
    const char* message;
    bool lock;
  } cases[] = {
      {5, "Illegal Function Call.", false},
      {6, "Overflow.", false},
      {7, "Out of Memory.", false},
      {9, "Subscript out of range.", false},
      {10, "Duplicate Definition", false},
      {52, "Bad File Name or Number", false},
      {53, "File not found.", false},
      {55, "File Already Open.", true},
      {61, "Disk Full.", false},
      {62, "Input past end.", false},
      {64, "Bad file name.", false},
      {70, "Permission Denied.", true},
      {71, "Disk Not Ready.", false},
      {75, "Path / File Access error.", true},
      {11, "An unexpected FATAL error has occurred.", false},
      {0, "An unexpected FATAL error has occurred.", false},
      {51, "An unexpected FATAL error has occurred.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
    // This check sees the number alone. The retry needs more than that, since a refused permission
    // also arrives as 70 or 75; see IsLockConflict in the retry tests below.
    EXPECT_EQ(IsLockError(c.number), c.lock) << c.number;
  }
}

// Several errno values fall on one number: EACCES, EPERM and EAGAIN all give 70. The number alone
// therefore cannot tell a missing right from a lock that is held.
TEST(ErrorNumberFromErrnoTest, LinuxFailuresMapOntoTheTable) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOENT, 53},  {ENOSPC, 61}, {EDQUOT, 61}, {EACCES, 70},  {EPERM, 70},        {EAGAIN, 70},
      {EDEADLK, 70}, {EBUSY, 55},  {EISDIR, 64}, {ENOTDIR, 64}, {ENAMETOOLONG, 64}, {EIO, 71},
      {EROFS, 75},   {ENOMEM, 7},  {EBADF, 52},  {EXDEV, 75},   {EPROTO, 75},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.err), c.number) << c.err;

  try {
    RaiseErrno(ENOENT, "/bbs/DOOR.SYS");
    FAIL() << "RaiseErrno returned";
  } catch (const DoorError& error) {
    EXPECT_EQ(error.Number(), 53);
    // Only the presence of the path is required, so the wording around it may change.
    EXPECT_NE(error.Detail().find("/bbs/DOOR.SYS"), std::string::npos);
  }
}

// Pins the layout down to the blanks: date and time with leading zeros, a blank before the number
// and two after it, and the name filled up to 20 columns (10 letters and 10 blanks here).
TEST(ErrorLogRecordTest, FileNotFoundByteForByte) {
  Scenario s(WallTime{2026, 3, 10, 14, 5, 9, 0}, false);
  s.ctx.EditText = "/bbs/node1/DOOR.SYS";
  s.ctx.UserName = CallerNameField("JOHN SMITH");
  s.ctx.CommandLine = "/BBS/TAVI.CFG /FD";
  EXPECT_EQ(ErrorLogRecord(s.ctx, 53),
            "03-10-2026\r\n"
            "14:05:09\r\n"
            " 53  - File not found.\r\n"
            "/bbs/node1/DOOR.SYS\r\n"
            "JOHN SMITH          \r\n"
            "Command Line: /BBS/TAVI.CFG /FD\r\n"
            "\r\n"
            "============================================================ \r\n");
}

// An unlisted number is still written as itself, here 11, beside the fallback message. With no
// name or command line set, their lines remain, the name as 20 blanks, so a record has the same
// eight lines whatever is known.
TEST(ErrorLogRecordTest, UnlistedNumberByteForByte) {
  Scenario s(WallTime{2027, 12, 1, 9, 0, 0, 0}, false);
  s.ctx.EditText = "TAVIPLAY.DAT";
  EXPECT_EQ(ErrorLogRecord(s.ctx, 11),
            "12-01-2027\r\n"
            "09:00:00\r\n"
            " 11  - An unexpected FATAL error has occurred.\r\n"
            "TAVIPLAY.DAT\r\n"
            "                    \r\n"
            "Command Line: \r\n"
            "\r\n"
            "============================================================ \r\n");
}

// Each control character becomes one '?', so CR LF gives two and the text keeps its length. Left
// as they were, the CR LF in EditText would add a ninth line to the record.
TEST(ErrorLogRecordTest, ControlCharactersCannotBreakTheRecordApart) {
  Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  s.ctx.EditText = "bad\r\nname\x1b[2J";
  // Nine characters and eleven blanks make up the 20 columns of the name field.
  s.ctx.UserName = std::string("EVIL\nUSER") + std::string(11, ' ');
  s.ctx.CommandLine = "A\rB";
  const auto lines = SplitCrLf(ErrorLogRecord(s.ctx, 70));
  // An ASSERT, because the checks below index into the lines and must not run on a shorter record.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], " 70  - Permission Denied.");
  EXPECT_EQ(lines[3], "bad??name?[2J");
  EXPECT_EQ(lines[4], "EVIL?USER           ");
  EXPECT_EQ(lines[5], "Command Line: A?B");
  EXPECT_EQ(lines[7], kRule);
}

TEST(AppendErrorLogTest, AppendsRecordsAndReportsFailure) {
  testing::TempWorkDir dir;
  EXPECT_TRUE(AppendErrorLog("one\r\n"));
  EXPECT_TRUE(AppendErrorLog("two\r\n"));
  EXPECT_EQ(dir.Read("ERROR.LOG"), "one\r\ntwo\r\n");

  // The log is opened by its bare name, so each new TempWorkDir has to become the current
  // directory: were the first one still current, the mkdir below would fail on the log already
  // there.
  testing::TempWorkDir blocked;
  ASSERT_EQ(mkdir("ERROR.LOG", 0755), 0);  // a directory cannot be appended to
  EXPECT_FALSE(AppendErrorLog("three\r\n"));

  // A log with another name (a hard link, perhaps to another user's file) is refused as
  // an unwritable one is: the fatal path then shows the record on standard error.
  testing::TempWorkDir linked;
  linked.Write("elsewhere", "not the door's\n");
  ASSERT_EQ(link("elsewhere", "ERROR.LOG"), 0);
  std::string why;
  EXPECT_FALSE(AppendErrorLog("four\r\n", &why));
  EXPECT_EQ(why, "ERROR.LOG: 2 links to one file, not written to");
  // The refusal has to come before the first byte is written, or the file's other name would show
  // the record too.
  EXPECT_EQ(linked.Read("elsewhere"), "not the door's\n");
}

// --- The lock retry (virtual time: Pause moves the virtual clock).

TEST(LockRetryTest, RetriesShowTheCounterOnRow25AndRunTheStepAgain) {
  Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  std::vector<std::string> rowSeenByStep;
  // The step fails with 55, 75 and 55: the count is lowered before its parity is tested, so it
  // reads 2, 1 and 0 there. The fourth run finds 0, raises nothing and returns 42.
  int failuresLeft = 3;
  const int64_t start = s.clock.MonotonicMs();
  const int result = WithLockRetry(s.ctx, [&] {
    // Read before the error is raised, so each run sees the note of the retry that led to it. The
    // first entry comes from before any retry and is not compared.
    rowSeenByStep.push_back(s.Text(25, 1, 15));
    if (failuresLeft-- > 0) RaiseError(failuresLeft % 2 == 0 ? 55 : 75);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(s.ctx.lockRetries, 3);
  ASSERT_EQ(rowSeenByStep.size(), 4u);
  EXPECT_EQ(rowSeenByStep[1], "LOCK RETRY  1  ");
  EXPECT_EQ(rowSeenByStep[2], "LOCK RETRY  2  ");
  EXPECT_EQ(rowSeenByStep[3], "LOCK RETRY  3  ");
  EXPECT_GT(s.clock.MonotonicMs(), start) << "the retries did not wait";
}

TEST(LockRetryTest, TheNoteTakesTheColoursLastUsedOnTheScreen) {
  Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  PrintAt(s.ctx, "hand", 14, 2, 5, 1);  // the last write of the screen: yellow on green
  bool failed = false;
  WithLockRetry(s.ctx, [&] {
    if (!failed) {
      failed = true;
      RaiseError(70);
    }
  });
  EXPECT_EQ(s.Text(25, 1, 14), "LOCK RETRY  1 ");
  // Column 14 is the blank after the counter, so the note's blanks must carry the colours as well
  // as its letters.
  for (int col = 1; col <= 14; ++col) {
    EXPECT_EQ(s.CellAt(25, col).fg, 14) << "column " << col;
    EXPECT_EQ(s.CellAt(25, col).bg, 2) << "column " << col;
  }
}

// Not retried: an error that is no lock error, and a permission failure (EACCES, EPERM,
// EROFS) even though its number is a lock error's: the rights stay as they are.
TEST(LockRetryTest, OtherErrorsAndPermissionFailuresAreNotRetried) {
  const struct {
    const char* name;
    std::function<void()> raise;
    int number;
  } cases[] = {
      {"file not found", [] { RaiseError(53); }, 53},
      {"EACCES", [] { RaiseErrno(EACCES, "TAVINODE.LCK"); }, 70},
      {"EPERM", [] { RaiseErrno(EPERM, "TAVIPLAY.LCK"); }, 70},
      {"EROFS", [] { RaiseErrno(EROFS, "TAVIPLAY.DAT"); }, 75},
  };
  for (const auto& c : cases) {
    Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    int runs = 0;
    try {
      WithLockRetry(s.ctx, [&] {
        ++runs;
        c.raise();
      });
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << c.name << ": the error vanished";
    } catch (const DoorError& error) {
      EXPECT_EQ(error.Number(), c.number) << c.name;
      EXPECT_FALSE(error.IsLockConflict()) << c.name;
    }
    EXPECT_EQ(runs, 1) << c.name;
    EXPECT_EQ(s.ctx.lockRetries, 0) << c.name;
    // The first ten cells would hold "LOCK RETRY"; blanks show that no note was put up, not even
    // for an error that is then passed on.
    EXPECT_EQ(s.Text(25, 1, 10), std::string(10, ' ')) << c.name;
  }
}

// A lock that another node holds, as the lock's own code reports it (70 after its wait),
// and the lock call's own failures are conflicts: retried as designed.
TEST(LockRetryTest, ALockHeldElsewhereIsStillRetried) {
  // The first three give 70 and the last 55. EAGAIN and EDEADLK share 70 with EACCES, yet they
  // must be retried, so the decision has to use what raised the error.
  const std::function<void()> conflicts[] = {
      [] { RaiseError(70, "TAVIPLAY.LCK: held by another node"); },
      [] { RaiseErrno(EAGAIN, "TAVIPLAY.LCK"); },
      [] { RaiseErrno(EDEADLK, "TAVIPLAY.LCK"); },
      [] { RaiseErrno(EBUSY, "TAVIPLAY.DAT"); },
  };
  for (const auto& raise : conflicts) {
    Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
    int runs = 0;
    WithLockRetry(s.ctx, [&] {
      // Only the first run raises, so one retry is enough and the step runs twice.
      if (runs++ == 0) raise();
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(s.ctx.lockRetries, 1);
    EXPECT_EQ(s.Text(25, 1, 14), "LOCK RETRY  1 ");
  }
}

TEST(LockRetryTest, The51stRetryIsMadeAndThe52ndLockErrorIsFatal) {
  Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  // Starts just below the limit: the first error takes the counter to 51 and is retried, and the
  // next one finds 51 and is fatal.
  s.ctx.lockRetries = 50;
  int runs = 0;
  WithLockRetry(s.ctx, [&] {
    if (runs++ == 0) RaiseError(70);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(s.ctx.lockRetries, 51);
  EXPECT_EQ(s.Text(25, 1, 15), "LOCK RETRY  51 ");

  // The counter is never reset: the next lock error, in any step, ends the program.
  const int status = RunDoorProgram(s.ctx, [&] {
    WithLockRetry(s.ctx, [&] {
      // Set inside the step, as the fatal path logs whatever EditText holds when the error ends
      // the program; it returns as the record's fourth line.
      s.ctx.EditText = "TAVIPLAY.DAT";
      RaiseError(70);
    });
  });
  EXPECT_EQ(status, 1);
  // The fatal error is not counted: the counter moves only when a retry is made.
  EXPECT_EQ(s.ctx.lockRetries, 51);
  const auto lines = SplitCrLf(s.dir.Read("ERROR.LOG"));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], " 70  - Permission Denied.");
  EXPECT_EQ(lines[3], "TAVIPLAY.DAT");
}

// --- The fatal path and the program wrapper.

TEST(FatalErrorTest, LogsClosesTheLinkRestoresTheConsoleAndEnds) {
  Scenario s;
  s.ctx.EditText = "TAVIEVNT.DAT";
  // FatalError does not return to its caller; RunUntilEnd runs it to the program's end and hands
  // back the exit status.
  EXPECT_EQ(testing::RunUntilEnd([&] { FatalError(s.ctx, 62); }), 1);
  EXPECT_EQ(s.link->CloseCount(), 1);
  EXPECT_GE(s.console.Restores(), 1);
  const auto lines = SplitCrLf(s.dir.Read("ERROR.LOG"));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], " 62  - Input past end.");
  EXPECT_EQ(lines[3], "TAVIEVNT.DAT");
}

TEST(FatalErrorTest, AFailingLogDoesNotStopTheEnd) {
  Scenario s;
  // The directory in the log's place makes the append fail; the status, the closed link and the
  // restored console must be the same as with a written log.
  ASSERT_EQ(mkdir("ERROR.LOG", 0755), 0);
  EXPECT_EQ(testing::RunUntilEnd([&] { FatalError(s.ctx, 61); }), 1);
  EXPECT_EQ(s.link->CloseCount(), 1);
  EXPECT_GE(s.console.Restores(), 1);
}

// Standard exceptions become table numbers: bad_alloc 7, the out_of_range from at() 9,
// overflow_error 6, and everything else 51. An overflow_error is also a runtime_error, so it has
// to be recognised before the general case or it would be logged as 51.
TEST(RunDoorProgramTest, EveryWayOutClosesTheLinkAndRestoresTheConsole) {
  const struct {
    const char* name;
    std::function<void()> body;
    int status;
    int loggedNumber;  // 0: nothing logged
  } cases[] = {
      {"farewell", [] { throw ProgramEnd{0}; }, 0, 0},
      {"returns", [] {}, 0, 0},
      {"door error", [] { RaiseError(53, "x"); }, 1, 53},
      {"out of memory", [] { throw std::bad_alloc(); }, 1, 7},
      {"index", [] { (void)std::string().at(3); }, 1, 9},
      {"overflow", [] { throw std::overflow_error("o"); }, 1, 6},
      {"other", [] { throw std::runtime_error("r"); }, 1, 51},
      {"not an exception", [] { throw 3; }, 1, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Scenario for each case gives a fresh log, so eight lines mean exactly one record.
    Scenario s;
    const int status = RunDoorProgram(s.ctx, c.body);
    EXPECT_EQ(status, c.status);
    // Closing more than once is allowed here; what counts is that the link ends up closed.
    EXPECT_GE(s.link->CloseCount(), 1);
    EXPECT_FALSE(s.link->IsOpen());
    EXPECT_GE(s.console.Restores(), 1);
    const std::string log = s.dir.Read("ERROR.LOG");
    if (c.loggedNumber == 0) {
      EXPECT_EQ(log, "");
    } else {
      const auto lines = SplitCrLf(log);
      ASSERT_EQ(lines.size(), 8u);
      EXPECT_EQ(lines[2],
                " " + std::to_string(c.loggedNumber) + "  - " + ErrorMessage(c.loggedNumber));
    }
  }
}

// Whichever way the call ends, the caller's last bytes reset its colours and attributes,
// once, after everything the call sent.
TEST(RunDoorProgramTest, TheCallersLastBytesResetItsColoursOnce) {
  const struct {
    const char* name;
    std::function<void(DoorContext&)> end;
    std::string last;  // after the text
  } cases[] = {
      {"farewell", [](DoorContext&) { throw ProgramEnd{0}; }, "\x1b[0m"},
      {"returns", [](DoorContext&) {}, "\x1b[0m"},
      {"the fatal path", [](DoorContext&) { RaiseError(53, "x"); }, "\x1b[0m"},
      {"a link already closed gets nothing more", [](DoorContext& ctx) { ctx.Link().ComClose(); },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    RunDoorProgram(s.ctx, [&] {
      // Colour 14 is 8 + 6, sent as bold and 33, and background 1 is sent as 44; this gives the
      // 1;33;44 expected below.
      PrintAt(s.ctx, "bye", 14, 1, 5, 5);
      c.end(s.ctx);
    });
    // The whole stream is compared, so a second reset, or one sent before the text, fails as
    // surely as a missing one.
    EXPECT_EQ(s.link->Sent(), "\x1b[5;5H\x1b[1;33;44mbye" + c.last);
  }
  Scenario local;  // local mode: a link, but no port in use
  local.ctx.ComPort = 0;
  RunDoorProgram(local.ctx, [&] { PrintAt(local.ctx, "bye", 14, 1, 5, 5); });
  // Local mode sends neither the text nor the closing reset, although a link object exists.
  EXPECT_EQ(local.link->Sent(), "");
}

}  // namespace
}  // namespace door
