// Shared data files: open-file-description locks, atomic replacement, appends, and the
// lock retry against a lock that another process really holds.
#include "door/files/file_ops.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "door/core/util.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/lock_retry.h"
#include "door/runtime/null_backends.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::ErrorNumberOf;
using testing::TempWorkDir;

mode_t PermissionBits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Sets the umask for a test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }

 private:
  mode_t previous_;
};

TEST(LockPathForTest, TheCompanionFileReplacesTheExtension) {
  const struct {
    const char* data;
    const char* lock;
  } cases[] = {
      {"TAVIPLAY.DAT", "TAVIPLAY.LCK"},
      {"TAVI-ON.ANS", "TAVI-ON.LCK"},
      {"/srv/bbs/data/TAVIPLAY.DAT", "/srv/bbs/data/TAVIPLAY.LCK"},
      {"/srv/v1.2/PLAYERS", "/srv/v1.2/PLAYERS.LCK"},
      {".hidden", ".hidden.LCK"},
  };
  for (const auto& c : cases) EXPECT_EQ(LockPathFor(c.data), c.lock) << c.data;
}

TEST(FileLockTest, SharedLocksMixButExclusiveLocksExcludeEveryOther) {
  TempWorkDir dir;
  // Open file description locks conflict between two opens even inside one process,
  // which is what lets one process show the rules.
  const struct {
    LockMode held;
    LockMode wanted;
    bool conflict;
  } cases[] = {
      {LockMode::Shared, LockMode::Shared, false},
      {LockMode::Shared, LockMode::Exclusive, true},
      {LockMode::Exclusive, LockMode::Shared, true},
      {LockMode::Exclusive, LockMode::Exclusive, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.wanted));
    FileLock held("TAVIPLAY.LCK", c.held);
    const int number = ErrorNumberOf([&] { FileLock wanted("TAVIPLAY.LCK", c.wanted, 30); });
    EXPECT_EQ(number, c.conflict ? 70 : 0);
  }
  // Every lock above is gone with its object.
  FileLock again("TAVIPLAY.LCK", LockMode::Exclusive, 0);
}

TEST(FileLockTest, TheLockFileIsCreatedForEveryoneTheUmaskAllows) {
  TempWorkDir dir;
  ScopedUmask mask(0002);
  { FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive); }
  EXPECT_EQ(PermissionBits("TAVIPLAY.LCK"), 0664u);
}

TEST(FileLockTest, AMissingDirectoryIsNotALockConflict) {
  TempWorkDir dir;
  EXPECT_EQ(ErrorNumberOf([] { FileLock lock("no/such/dir/X.LCK", LockMode::Shared); }), 53);
}

TEST(ReadWholeFileTest, ReadsEveryByteAndReportsAMissingFile) {
  TempWorkDir dir;
  const std::string bytes("a\0b\r\n\xff", 6);
  dir.Write("DATA.DAT", bytes);
  EXPECT_EQ(ReadWholeFile("DATA.DAT"), bytes);
  EXPECT_EQ(ErrorNumberOf([] { ReadWholeFile("MISSING.DAT"); }), 53);
}

TEST(ReplaceFileTest, ANewFileGetsTheUmaskAndAReplacementKeepsTheOldBits) {
  TempWorkDir dir;
  ScopedUmask mask(0022);
  ReplaceFile("NEW.DAT", "first");
  EXPECT_EQ(dir.Read("NEW.DAT"), "first");
  EXPECT_EQ(PermissionBits("NEW.DAT"), 0644u);

  dir.Write("OLD.DAT", "old contents");
  ASSERT_EQ(chmod("OLD.DAT", 0660), 0);
  ReplaceFile("OLD.DAT", "new");
  EXPECT_EQ(dir.Read("OLD.DAT"), "new");
  EXPECT_EQ(PermissionBits("OLD.DAT"), 0660u);
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
}

// A new file made like another (the bulletin's web pages like the bulletin) takes that
// one's read and write bits, never an execute or set-id bit; without a regular file to
// be like (none there, a link) it gets the umask's; a file already there keeps its own.
TEST(ReplaceFileTest, ANewFileLikeAnotherTakesItsReadAndWriteBits) {
  TempWorkDir dir;
  ScopedUmask mask(0077);
  const struct {
    const char* what;
    mode_t model;  // 0: no model file
    bool modelIsLink;
    mode_t existing;  // 0: the file is new
    mode_t expected;
  } cases[] = {
      {"readable by all", 0644, false, 0, 0644},
      {"group-writable", 0664, false, 0, 0664},
      {"no execute bit", 0755, false, 0, 0644},
      {"no set-id bit", 06660, false, 0, 0660},
      {"no model: the umask", 0, false, 0, 0600},
      {"a link is not looked through", 0644, true, 0, 0600},
      {"a file there keeps its bits", 0644, false, 0640, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("MODEL.ANS");
    std::filesystem::remove("TARGET.ANS");
    std::filesystem::remove("PAGE.HTM");
    if (c.model != 0) {
      dir.Write("TARGET.ANS", "model");
      ASSERT_EQ(chmod("TARGET.ANS", c.model), 0);
      if (c.modelIsLink) {
        std::filesystem::create_symlink("TARGET.ANS", "MODEL.ANS");
      } else {
        std::filesystem::rename("TARGET.ANS", "MODEL.ANS");
      }
    }
    if (c.existing != 0) {
      dir.Write("PAGE.HTM", "old page");
      ASSERT_EQ(chmod("PAGE.HTM", c.existing), 0);
    }
    ReplaceFile("PAGE.HTM", "page", "MODEL.ANS");
    EXPECT_EQ(dir.Read("PAGE.HTM"), "page");
    EXPECT_EQ(PermissionBits("PAGE.HTM"), c.expected);
  }
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
}

// ... and its group, where this process may give a file that group (root may give any).
TEST(ReplaceFileTest, ANewFileLikeAnotherTakesItsGroup) {
  TempWorkDir dir;
  gid_t other = getegid();
  if (geteuid() == 0) {
    other = getegid() + 1;
  } else {
    std::vector<gid_t> groups(64);
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i) {
      if (groups[static_cast<size_t>(i)] != getegid()) other = groups[static_cast<size_t>(i)];
    }
  }
  if (other == getegid()) GTEST_SKIP() << "no group but its own for this process to give";
  dir.Write("MODEL.ANS", "model");
  ASSERT_EQ(chown("MODEL.ANS", static_cast<uid_t>(-1), other), 0);
  ReplaceFile("PAGE.HTM", "page", "MODEL.ANS");
  struct stat info {};
  ASSERT_EQ(stat("PAGE.HTM", &info), 0);
  EXPECT_EQ(info.st_gid, other);
}

TEST(ReplaceFileTest, TheOldFileIsSwappedNotRewrittenInPlace) {
  TempWorkDir dir;
  dir.Write("TAVIPLAY.DAT", "old");
  // A reader that opened the file before the replacement keeps reading the whole old
  // file; a rewrite in place would show it the new bytes or a truncated file.
  const int reader = open("TAVIPLAY.DAT", O_RDONLY);
  ASSERT_GE(reader, 0);
  ReplaceFile("TAVIPLAY.DAT", "the new contents");
  char buffer[32] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "old");
  close(reader);
  EXPECT_EQ(dir.Read("TAVIPLAY.DAT"), "the new contents");
}

TEST(ReplaceFileTest, AFailureLeavesTheOldFileAndNoTemporary) {
  TempWorkDir dir;
  EXPECT_EQ(ErrorNumberOf([] { ReplaceFile("no/such/dir/TAVIPLAY.DAT", "x"); }), 53);

  // Renaming a file over a directory fails after the temporary was written.
  std::filesystem::create_directory(dir.Path() / "TAVI-ON.ANS");
  EXPECT_EQ(ErrorNumberOf([] { ReplaceFile("TAVI-ON.ANS", "bulletin"); }), 64);
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());

  if (geteuid() != 0) {  // root writes anywhere
    dir.Write("TAVIPLAY.DAT", "kept");
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    EXPECT_EQ(ErrorNumberOf([] { ReplaceFile("TAVIPLAY.DAT", "lost"); }), 70);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(dir.Read("TAVIPLAY.DAT"), "kept");
    EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
  }
}

TEST(ReplaceFileTest, TemporariesOfKilledWritersAreRemovedButALiveWritersAreKept) {
  testing::TempWorkDir dir;
  // A pid that is certainly gone: a child that has exited and been reaped.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = TempPrefixFor("DATA.DAT") + std::to_string(gone) + ".7";
  const std::string live = TempPrefixFor("DATA.DAT") + std::to_string(getppid()) + ".8";
  const std::string other = TempPrefixFor("OTHER.DAT") + std::to_string(gone) + ".9";
  for (const auto& name : {stale, live, other}) dir.Write(name, "half a file");

  // A rewrite leaves them all: it never reads the directory.
  ReplaceFile("DATA.DAT", "whole\r\n");
  EXPECT_EQ(dir.Read("DATA.DAT"), "whole\r\n");
  EXPECT_TRUE(dir.Exists(stale));

  RemoveStaleTemporaries({"DATA.DAT"});
  EXPECT_FALSE(dir.Exists(stale));
  EXPECT_TRUE(dir.Exists(live));
  EXPECT_TRUE(dir.Exists(other));
}

// A file of any size costs the reader no more than its bounds: a sparse file of 2 GB (no
// disk space) behind a few lines is read only as far as the lines the rules hold and one
// buffer beyond them, and the read tells how the file went beyond them.
TEST(ReadBoundedDataFileTest, AHugeFileIsReadOnlyAsFarAsItsBounds) {
  constexpr LineRules kRules{
      .endOfFileMark = false, .maxLines = 51, .maxLineLength = 275, .endAtLongLine = true};
  constexpr size_t kBuffer = 65536;
  constexpr size_t kMostRead = 51 * (275 + 2) + kBuffer;
  constexpr uintmax_t kHuge = uintmax_t{2} << 30;
  const std::string line(275, 'x');
  std::string fiftyOne;
  for (int i = 0; i < 51; ++i) fiftyOne += line + "\r\n";
  struct Case {
    std::string what;
    std::string start;  // the bytes before the 2 GB of zeros (none: the file is just these)
    bool huge;
    bool tooManyLines;
    size_t longLine;
    size_t linesKept;
  };
  const Case cases[] = {
      {"51 lines of 275: all of it", fiftyOne, false, false, 0, 51},
      {"a header, then zeros: line 2 never ends", "HEADER\r\n", true, false, 2, 2},
      {"a line of 275, then zeros: it goes on", line, true, false, 1, 1},
      {"51 lines, then zeros: a 52nd line begins", fiftyOne, true, true, 0, 51},
  };
  for (const Case& c : cases) {
    TempWorkDir dir;
    dir.Write("TAVIPLAY.DAT", c.start);
    if (c.huge) std::filesystem::resize_file("TAVIPLAY.DAT", kHuge);
    const BoundedRead read = ReadBoundedDataFile("TAVIPLAY.DAT", kRules);
    EXPECT_EQ(read.text.tooManyLines, c.tooManyLines) << c.what;
    EXPECT_EQ(read.text.longLine, c.longLine) << c.what;
    EXPECT_EQ(read.text.lines.size(), c.linesKept) << c.what;
    for (const std::string& kept : read.text.lines) EXPECT_LE(kept.size(), 275u) << c.what;
    EXPECT_LE(read.bytesRead, kMostRead) << c.what;
    if (!c.huge) {
      EXPECT_EQ(read.bytesRead, c.start.size()) << c.what;
    }
  }
}

// The files of a call (the player file and the bulletin) are cleaned up together, and a
// file in another directory in the same call: every stale temporary of each goes, nothing
// else does.
TEST(ReplaceFileTest, TheTemporariesOfSeveralFilesAreRemovedInOneCall) {
  testing::TempWorkDir dir;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::filesystem::create_directory(dir.Path() / "sub");
  const std::string pid = std::to_string(gone);
  const std::vector<std::string> stale = {TempPrefixFor("PLAY.DAT") + pid + ".1",
                                          TempPrefixFor("NEWS.ANS") + pid + ".2",
                                          "sub/" + TempPrefixFor("MORE.DAT") + pid + ".3"};
  const std::vector<std::string> kept = {
      TempPrefixFor("PLAY.DAT") + std::to_string(getppid()) + ".4",  // a live writer's
      TempPrefixFor("OTHER.DAT") + pid + ".5",                       // not a file asked for
      "sub/" + TempPrefixFor("PLAY.DAT") + pid + ".6"};  // the name, but another directory
  for (const auto& name : stale) dir.Write(name, "half a file");
  for (const auto& name : kept) dir.Write(name, "half a file");

  RemoveStaleTemporaries({"PLAY.DAT", "NEWS.ANS", "sub/MORE.DAT"});
  for (const auto& name : stale) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(dir.Exists(name)) << name;
}

// A full disk: tests/door/data_file_test.cpp.
TEST(AppendToFileTest, AppendsAndCreates) {
  TempWorkDir dir;
  AppendToFile("ERROR.LOG", "one\r\n");
  AppendToFile("ERROR.LOG", "two\r\n");
  EXPECT_EQ(dir.Read("ERROR.LOG"), "one\r\ntwo\r\n");
}

TEST(FileExistsTest, OnlyFilesCount) {
  TempWorkDir dir;
  dir.Write("DOOR.SYS", "");
  EXPECT_TRUE(FileExists("DOOR.SYS"));
  EXPECT_FALSE(FileExists("door.sys"));
  EXPECT_FALSE(FileExists("."));
  EXPECT_FALSE(FileExists(""));
}

// --- What start-up looks at: each probe as another user (a child that drops to the
// user nobody, 65534) in a directory and files owned by root. As root only: another user
// is needed for a right to be missing.

// Runs `probe` in a child as uid and gid 65534 with no other group; its result (an errno
// or 0), or -1 when the child could not become that user.
int AsNobody(const std::function<int()>& probe) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(probe());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(AccessProbeTest, EachProbeFailsWithTheRightMissingAndLeavesNothingBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a probe as another user";
  TempWorkDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody may look, not write
  EXPECT_EQ(AsNobody([] { return DirectoryWriteError("TAVIPLAY.DAT"); }), EACCES);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  EXPECT_EQ(AsNobody([] { return DirectoryWriteError("TAVIPLAY.DAT"); }), 0);
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty()) << "the probe file was left";

  const struct {
    const char* name;
    mode_t mode;  // of a file owned by root
    std::function<int()> probe;
    int expected;
  } cases[] = {
      {"TAVINODE.LCK", 0644, [] { return ReadWriteOpenError("TAVINODE.LCK"); }, EACCES},
      {"TAVIPLAY.LCK", 0666, [] { return ReadWriteOpenError("TAVIPLAY.LCK"); }, 0},
      {"TAVIPLAY.DAT", 0600, [] { return ReadOpenError("TAVIPLAY.DAT"); }, EACCES},
      {"TAVIEVNT.DAT", 0644, [] { return ReadOpenError("TAVIEVNT.DAT"); }, 0},
      {"ERROR.LOG", 0644, [] { return AppendOpenError("ERROR.LOG"); }, EACCES},
      {"StatHint.txt", 0666, [] { return AppendOpenError("StatHint.txt"); }, 0},
  };
  for (const auto& c : cases) {
    dir.Write(c.name, "");
    ASSERT_EQ(chmod(c.name, c.mode), 0);
    EXPECT_EQ(AsNobody(c.probe), c.expected) << c.name;
  }
  // Missing: fine, and nothing is made.
  EXPECT_EQ(AsNobody([] { return ReadWriteOpenError("TAVI-ON.LCK"); }), 0);
  EXPECT_FALSE(dir.Exists("TAVI-ON.LCK"));
  EXPECT_EQ(AsNobody([] { return ReadOpenError("MISSING.DAT"); }), 0);
  EXPECT_EQ(AsNobody([] { return AppendOpenError("MISSING.LOG"); }), 0);
  // Something refused as data is left to the call's own open, which names it.
  ASSERT_EQ(mkfifo("FIFO.LCK", 0600), 0);
  EXPECT_EQ(AsNobody([] { return ReadWriteOpenError("FIFO.LCK"); }), 0);
}

// A lock file another user's node made (root's, 0644 here): a reader that may only read it
// takes the shared lock without a ticket (it cannot write one) and leaves the file as it
// was; it still waits for a writer that holds the lock, and shares with a reader. An
// exclusive lock it cannot have is a refusal to report, never a lock conflict to retry.
TEST(FileLockTest, AReaderTakesAShareOfALockFileItMayOnlyRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to take the lock as another user";
  TempWorkDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);           // nobody may look, not write
  { FileLock made("TAVIPLAY.LCK", LockMode::Exclusive); }  // its ticket counter written
  ASSERT_EQ(chmod("TAVIPLAY.LCK", 0644), 0);
  const std::string before = dir.Read("TAVIPLAY.LCK");
  ASSERT_FALSE(before.empty());
  // What the reader's lock gave: 0 taken, 1 a conflict (held by another), 2 any other error.
  auto readerTakes = [](LockMode mode) {
    return AsNobody([mode] {
      try {
        FileLock lock("TAVIPLAY.LCK", mode, 30);
        return 0;
      } catch (const DoorError& error) {
        return error.IsLockConflict() ? 1 : 2;
      }
    });
  };
  const struct {
    const char* name;
    std::optional<LockMode> held;  // by root's own description meanwhile
    LockMode wanted;
    int result;
  } cases[] = {
      {"a share of a free lock", std::nullopt, LockMode::Shared, 0},
      {"a share beside another reader", LockMode::Shared, LockMode::Shared, 0},
      {"no share while a writer holds it", LockMode::Exclusive, LockMode::Shared, 1},
      {"no exclusive lock: refused, not retried", std::nullopt, LockMode::Exclusive, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FileLock> held;
    if (c.held) held.emplace("TAVIPLAY.LCK", *c.held);
    const std::string heldBytes = dir.Read("TAVIPLAY.LCK");
    EXPECT_EQ(readerTakes(c.wanted), c.result);
    EXPECT_EQ(dir.Read("TAVIPLAY.LCK"), heldBytes) << "the reader wrote to the lock file";
  }
}

// --- Several processes.

// Each child adds `rounds` to a counter file, one read-modify-write under the exclusive
// lock per round. A lost update shows as a final count below the sum.
TEST(FileLockProcessesTest, SixteenProcessesLoseNoUpdate) {
  TempWorkDir dir;
  ReplaceFile("COUNTER.DAT", "0");
  constexpr int kProcesses = 16;
  constexpr int kRounds = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int round = 0; round < kRounds; ++round) {
          FileLock lock(LockPathFor("COUNTER.DAT"), LockMode::Exclusive, 60'000);
          const int count = TextNumber(ReadWholeFile("COUNTER.DAT"));
          ReplaceFile("COUNTER.DAT", NumberText(count + 1));
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(dir.Read("COUNTER.DAT"), NumberText(kProcesses * kRounds));
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
}

// The lock goes to the nodes in the order they asked for it. With A holding it, B asks,
// then C; A lets go and at once asks again: B, C and A again take it in that order. (The
// kernel alone hands a lock that is just free to whichever node asks first: A, running,
// would take it again ahead of B and C, which have still to be woken.) That a node is
// waiting is seen in /proc/locks: a blocked request ("->") on the lock file.
TEST(FileLockProcessesTest, TheLockIsTakenInTheOrderItWasAskedFor) {
  TempWorkDir dir;
  { FileLock made("TAVIPLAY.LCK", LockMode::Shared); }
  struct stat info {};
  ASSERT_EQ(stat("TAVIPLAY.LCK", &info), 0);
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  const auto waitingNodes = [&] {
    std::ifstream locks("/proc/locks");
    int waiting = 0;
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) {
        ++waiting;
      }
    }
    return waiting;
  };
  const auto waitForWaiting = [&](int count) {
    while (waitingNodes() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Takes the lock, notes `letter` in ORDER.TXT (one append under the lock), lets go.
  const auto takeAndNote = [](const std::string& letter) {
    FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive, 60'000);
    AppendToFile("ORDER.TXT", letter);
  };
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> children;
  const auto start = [&](const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        body();
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  };
  start([&] {
    {
      FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive, 60'000);
      AppendToFile("ORDER.TXT", "A");
      (void)!write(ready[1], "x", 1);
      char go = 0;
      (void)!read(release[0], &go, 1);
    }
    takeAndNote("a");  // at once, while B and C are still waiting
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "A did not take the lock";
  start([&] { takeAndNote("B"); });
  waitForWaiting(1);
  start([&] { takeAndNote("C"); });
  waitForWaiting(2);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(dir.Read("ORDER.TXT"), "ABCa");
}

// Real time: another process holds the lock until the step has met error 70 twice (its
// one-second lock waits ran out); the handler shows LOCK RETRY n on row 25 and pauses a
// second each time, and the step succeeds once the lock is released.
TEST(FileLockProcessesTest, ALockHeldByAnotherProcessIsRetriedUntilReleased) {
  TempWorkDir dir;
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(ready[0]);
    close(release[1]);
    int status = 0;
    try {
      FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive);
      (void)!write(ready[1], "x", 1);
      char go = 0;
      (void)!read(release[0], &go, 1);  // held until told (or the test process is gone)
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
  close(ready[0]);

  SystemClock clock;
  auto console = MakeHeadlessConsole();
  PollWaiter waiter(clock);
  DoorContext ctx(clock, *console, waiter);
  auto row25 = [&] {
    std::string text;
    for (int col = 1; col <= 15; ++col) text += static_cast<char>(ctx.screen.At(25, col).ch);
    return text;
  };
  std::vector<std::string> rowSeenByStep;
  const int result = WithLockRetry(ctx, [&] {
    rowSeenByStep.push_back(row25());
    if (rowSeenByStep.size() == 3) {
      (void)!write(release[1], "x", 1);  // two retries done: the holder lets go
      close(release[1]);
    }
    FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive);
    return 7;
  });
  int status = -1;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(result, 7);
  ASSERT_GE(ctx.lockRetries, 2) << "the lock was held through two one-second waits";
  ASSERT_EQ(rowSeenByStep.size(), static_cast<size_t>(ctx.lockRetries) + 1);
  EXPECT_EQ(rowSeenByStep[0], std::string(15, ' '));
  for (int retry = 1; retry <= ctx.lockRetries; ++retry) {
    EXPECT_EQ(rowSeenByStep[static_cast<size_t>(retry)],
              LeftJustify("LOCK RETRY  " + NumberText(retry) + " ", 15));
  }
}

}  // namespace
}  // namespace door
