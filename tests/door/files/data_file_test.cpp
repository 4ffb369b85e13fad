// Files of the shared data directory: a planted symbolic link is never followed, for
// reading or for writing, and a FIFO, a directory or a device in a data file's place is
// refused at once instead of blocking or being used.
#include "door/files/data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "door/core/dropfile.h"
#include "door/files/file_ops.h"
#include "door/runtime/errors.h"
#include "testing/harness.h"

namespace door {
namespace {

namespace fs = std::filesystem;
using testing::Raised;
using testing::RaisedBy;
using testing::TempWorkDir;

// One data-file operation of the door library, on the file it works on.
struct Operation {
  const char* what;
  const char* file;
  std::function<void()> run;
};

const Operation kOperations[] = {
    {"read the player file", "TAVIPLAY.DAT", [] { ReadWholeFile("TAVIPLAY.DAT"); }},
    {"read the player file's lines", "TAVIPLAY.DAT",
     [] { ReadBoundedDataFile("TAVIPLAY.DAT", {.maxLines = 51, .endAtLongLine = true}); }},
    {"replace the bulletin", "TAVI-ON.ANS", [] { ReplaceFile("TAVI-ON.ANS", "bulletin\r\n"); }},
    {"append to the error log", "ERROR.LOG", [] { AppendToFile("ERROR.LOG", "record\r\n"); }},
    {"take the exclusive lock", "TAVIPLAY.LCK",
     [] { FileLock lock("TAVIPLAY.LCK", LockMode::Exclusive); }},
    {"take the shared lock", "TAVIPLAY.LCK",
     [] { FileLock lock("TAVIPLAY.LCK", LockMode::Shared); }},
    {"read the hint file", "StatHint.txt", [] { ReadDataFileLines("StatHint.txt", 10); }},
};

// A directory outside the data directory, holding the files a link points at.
class Outside {
 public:
  Outside() : path_(fs::temp_directory_path() / ("tavi-outside-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~Outside() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path File(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string Contents(const fs::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

TEST(DataFileTest, APlantedLinkIsNeverFollowedForReadingOrWriting) {
  Outside outside;
  for (const Operation& op : kOperations) {
    for (const bool dangling : {false, true}) {
      TempWorkDir dir;
      const fs::path target = outside.File(std::string("target-of-") + op.file);
      fs::remove(target);
      const std::string before = "outside text\r\n";
      if (!dangling) {
        dir.Write("unused", "");
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
        close(fd);
      }
      fs::create_symlink(target, op.file);
      const std::string label = std::string(op.what) + (dangling ? ", dangling link" : ", link");

      const Raised raised = RaisedBy(op.run);
      EXPECT_EQ(raised.number, 64) << label;
      EXPECT_EQ(raised.editText, std::string(op.file) + ": a symbolic link, not followed") << label;
      if (dangling) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << label << ": created outside";
      } else {
        EXPECT_EQ(Contents(target), before) << label << ": written outside";
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << label;
      }
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(op.file))) << label << ": the link is left";
      fs::remove(target);
    }
  }
}

// What stands in a data file's place; each must be refused at once (a FIFO without a
// writer or reader would hold a blocking open for ever: a hang here is the failure).
enum class Stand { Fifo, Directory, Device };

bool Plant(Stand stand, const char* file) {
  switch (stand) {
    case Stand::Fifo:
      return mkfifo(file, 0666) == 0;
    case Stand::Directory:
      return mkdir(file, 0777) == 0;
    case Stand::Device:  // /dev/zero's numbers; needs the right to make device nodes
      return mknod(file, S_IFCHR | 0666, makedev(1, 5)) == 0;
  }
  return false;
}

TEST(DataFileTest, AFifoDirectoryOrDeviceInPlaceOfADataFileIsRefusedAtOnce) {
  const struct {
    Stand stand;
    const char* kind;
  } stands[] = {
      {Stand::Fifo, "a FIFO"},
      {Stand::Directory, "a directory"},
      {Stand::Device, "a character device"},
  };
  bool devicesPlanted = true;
  for (const auto& stand : stands) {
    for (const Operation& op : kOperations) {
      TempWorkDir dir;
      if (!Plant(stand.stand, op.file)) {
        ASSERT_EQ(stand.stand, Stand::Device) << op.file;
        devicesPlanted = false;
        continue;
      }
      const std::string label = std::string(op.what) + " on " + stand.kind;
      const Raised raised = RaisedBy(op.run);
      EXPECT_EQ(raised.number, 64) << label;
      EXPECT_EQ(raised.editText, std::string(op.file) + ": " + stand.kind + ", not a regular file")
          << label;
    }
  }
  if (!devicesPlanted) GTEST_SKIP() << "device nodes cannot be made here; FIFO and directory ran";
}

TEST(DataFileTest, ARegularFileOpensBlockingAndCloseOnExec) {
  TempWorkDir dir;
  dir.Write("TAVIPLAY.DAT", "x");
  const int fd = OpenDataFile("TAVIPLAY.DAT", O_RDONLY);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  EXPECT_EQ(RaisedBy([] { OpenDataFile("MISSING.DAT", O_RDONLY); }).number, 53);
}

// A full disk, made with a file-size limit of 0 in a child process: every write to a
// regular file fails there (EFBIG, the door's 61), as it would on a full disk.
TEST(DataFileTest, AnAppendOnAFullDiskLeavesNoEmptyFileBehind) {
  TempWorkDir dir;
  dir.Write("OLD.LOG", "kept\r\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    int failures = 0;
    if (RaisedBy([] { AppendToFile("ERROR.LOG", "record\r\n"); }).number != 61) failures |= 1;
    if (RaisedBy([] { AppendToFile("OLD.LOG", "more\r\n"); }).number != 61) failures |= 2;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "a new file's append did not report 61";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "an old file's append did not report 61";
  EXPECT_FALSE(dir.Exists("ERROR.LOG")) << "an empty ERROR.LOG was left behind";
  EXPECT_EQ(dir.Read("OLD.LOG"), "kept\r\n");
}

// The writers that write into a file as it is (not by a rename): an append, and a lock,
// which writes its ticket counter (20 digits) into the lock file.
struct InPlaceWriter {
  const char* what;
  std::function<void(const std::string&)> write;
  // What the file holds after a write into `before`.
  std::function<std::string(const std::string&)> after;
};

std::string TicketWrittenOver(const std::string& before) {
  return "00000000000000000001" + (before.size() > 20 ? before.substr(20) : "");
}

const InPlaceWriter kInPlaceWriters[] = {
    {"an append", [](const std::string& path) { AppendToFile(path, "record\r\n"); },
     [](const std::string& before) { return before + "record\r\n"; }},
    {"the exclusive lock",
     [](const std::string& path) { FileLock lock(path, LockMode::Exclusive); }, TicketWrittenOver},
    {"the shared lock", [](const std::string& path) { FileLock lock(path, LockMode::Shared); },
     TicketWrittenOver},
};

// An append, or a lock, writes only into a file that is the node's own and has no other
// name: a hard link in the data directory may be another user's file elsewhere (with
// fs.protected_hardlinks=0 anyone can make one), and a file of another owner is not the
// node's to write. Either is refused before a byte is written, and left as it was.
TEST(DataFileTest, AnAppendOrALockRefusesAFileWithAnotherLinkOrAnotherOwner) {
  TempWorkDir dir;
  const std::string before = "someone else's text, longer than a ticket\n";
  constexpr uid_t kOtherUser = 4242;
  const bool root = geteuid() == 0;
  for (const InPlaceWriter& writer : kInPlaceWriters) {
    SCOPED_TRACE(writer.what);
    fs::remove_all("elsewhere");
    fs::remove_all("shared");
    for (const char* name : {"ERROR.LOG", "OTHER.LOG"}) fs::remove(name);

    // A hard link to a file in another directory (here one inside the test's own).
    fs::create_directory("elsewhere");
    dir.Write("elsewhere/victim.txt", before);
    fs::create_hard_link("elsewhere/victim.txt", "ERROR.LOG");
    const Raised linked = RaisedBy([&] { writer.write("ERROR.LOG"); });
    EXPECT_EQ(linked.number, 64);
    EXPECT_EQ(linked.editText, "ERROR.LOG: 2 links to one file, not written to");
    EXPECT_EQ(dir.Read("elsewhere/victim.txt"), before);

    // The same file once its other name is gone is the node's own again.
    fs::remove("elsewhere/victim.txt");
    writer.write("ERROR.LOG");
    EXPECT_EQ(dir.Read("ERROR.LOG"), writer.after(before));

    // Another owner (chown needs root, which the suite runs as here and in CI).
    if (!root) continue;
    dir.Write("OTHER.LOG", before);
    fs::permissions("OTHER.LOG", fs::perms(0666));  // writable: only the owner refuses it
    ASSERT_EQ(chown("OTHER.LOG", kOtherUser, static_cast<gid_t>(-1)), 0);
    const Raised owned = RaisedBy([&] { writer.write("OTHER.LOG"); });
    EXPECT_EQ(owned.number, 64);
    EXPECT_EQ(owned.editText, "OTHER.LOG: owned by uid 4242, not by this user (uid " +
                                  std::to_string(geteuid()) + "), not written to");
    EXPECT_EQ(dir.Read("OTHER.LOG"), before);

    // Nodes that run as different users share a group, and the data directory is setgid:
    // a group-writable file of that group made by another node's user is written to. Not
    // when the directory lacks the bit, the file another group or no group write right.
    constexpr gid_t kNodesGroup = 4243;
    const struct {
      bool setgid;
      gid_t fileGroup;
      fs::perms mode;
      bool written;
    } cases[] = {
        {true, kNodesGroup, fs::perms(0664), true},
        {false, kNodesGroup, fs::perms(0664), false},
        {true, kNodesGroup + 1, fs::perms(0664), false},
        {true, kNodesGroup, fs::perms(0644), false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.setgid) + " " + std::to_string(c.fileGroup));
      fs::remove_all("shared");
      fs::create_directory("shared");
      ASSERT_EQ(chown("shared", 0, kNodesGroup), 0);
      fs::permissions("shared", fs::perms(c.setgid ? 02775 : 0775));
      dir.Write("shared/ERROR.LOG", before);
      ASSERT_EQ(chown("shared/ERROR.LOG", kOtherUser, c.fileGroup), 0);
      fs::permissions("shared/ERROR.LOG", c.mode);
      const Raised shared = RaisedBy([&] { writer.write("shared/ERROR.LOG"); });
      EXPECT_EQ(shared.number, c.written ? 0 : 64);
      EXPECT_EQ(dir.Read("shared/ERROR.LOG"), c.written ? writer.after(before) : before);
    }
  }
  if (!root) GTEST_SKIP() << "cannot give a file to another owner here (not root); the links ran";
}

}  // namespace
}  // namespace door
