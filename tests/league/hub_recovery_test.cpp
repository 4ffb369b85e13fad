// The hub's receive stopped anywhere, and the next run: killed at each step of its
// writes, on a full disk at each fill level, with a member's outbound it cannot write or a
// file planted under its packet's name, the next run ends with every member's table out
// and no genuine packet in bad. And what waits for a member does not pile up: one league
// packet each, and a packet that cannot be moved aside stays while the others are taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/files/crash_point.h"
#include "league_run.h"

namespace league {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSent = 1773523805;   // when both boards sent
constexpr int64_t kFirst = 1773523900;  // the hub's run that is stopped
constexpr int64_t kNext = 1773523960;   // the hub's next run

class HubRecovery : public testing::LeagueRun {
 protected:
  void SetUp() override {
    LeagueRun::SetUp();
    // Board 11 sends twice, so that a run is stopped between its two packets too.
    Send(board11_, {kSent - 60, "2026-03"}, Collect());
    SendBoth(kSent);
    for (const std::string& name : {"hub/11/in/tavi-7-11-" + std::to_string(kSent - 60) + ".tlp",
                                    "hub/11/in/tavi-7-11-" + std::to_string(kSent) + ".tlp",
                                    "hub/12/in/tavi-7-12-" + std::to_string(kSent) + ".tlp"}) {
      genuine_.push_back(Read(name));
    }
    // And a stranger's packet, which belongs in bad.
    Packet forged = ParsePacket(genuine_[1]).packet;
    forged.sequence += 100;
    forgedName_ = PacketFileName(7, 11, forged.sequence);
    dir_.Write("hub/11/in/" + forgedName_, SignedPacket(forged, testing::StrangerKeys().secretKey));
  }

  // A copy of the starting folders under `root`, and the hub's configuration there.
  Config CopyTo(const fs::path& root) const {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* folder : {"b11", "b12", "hub", "keys"}) {
      fs::copy(dir_.Path() / folder, root / folder, fs::copy_options::recursive);
    }
    return testing::HubConfigAt(root);
  }

  // What is wrong with the league under `root` once a round is done; "" when nothing is:
  // each member has one league packet, the hub's, holding both boards' rows, as the
  // hub's own table does; no genuine packet is in bad or still waiting in an inbound; no
  // temporary of a run is left.
  std::string RoundDone(const fs::path& root) const {
    for (const int board : {11, 12}) {
      const std::string member = "hub/" + std::to_string(board);
      for (const std::string& folder : {member + "/bad", member + "/in"}) {
        for (const std::string& name : FilesAt(root, folder)) {
          std::string why;
          const auto bytes = ReadBounded((root / folder / name).string(), kMaxPacketBytes, why);
          if (bytes && std::find(genuine_.begin(), genuine_.end(), *bytes) != genuine_.end()) {
            return "a genuine packet in " + folder + ": " + name;
          }
        }
      }
      const std::vector<std::string> waiting = LeaguePacketsAt(root, board);
      if (waiting.size() != 1) {
        return std::to_string(waiting.size()) + " league packets wait for board " +
               std::to_string(board);
      }
      std::string why;
      const std::string bytes =
          ReadBounded((root / member / "out" / waiting[0]).string(), kMaxPacketBytes, why)
              .value_or("");
      try {
        const ParsedPacket parsed = ParsePacket(bytes);
        if (!VerifyPacket(bytes, parsed, testing::HubKeys().publicKey)) {
          return waiting[0] + " is not signed by the hub";
        }
        if (RowsOf(parsed.packet) != testing::BothBoardsRows()) {
          return waiting[0] + " does not hold both boards' rows";
        }
      } catch (const PacketError& error) {
        return waiting[0] + ": " + error.what();
      }
      for (const std::string& name : FilesAt(root, member + "/out")) {
        if (name.starts_with(".")) return "a temporary left: " + member + "/out/" + name;
      }
    }
    std::string why;
    const std::string json =
        ReadBounded((root / "hub/data/TAVILEAG.JSON").string(), kMaxPacketBytes, why).value_or("");
    if (RowsOfJson(json) != testing::BothBoardsRows()) return "the hub's table is not whole";
    for (const std::string& name : FilesAt(root, "hub/data")) {
      if (name.find(".tmp.") != std::string::npos) return "a temporary left: hub/data/" + name;
    }
    return "";
  }

  std::vector<std::string> genuine_;
  std::string forgedName_;
};

// Runs the hub's receive in a child process that kills itself at `crashAt`; the child's
// exit status (0 for a run that ended by itself), 128 + the signal that ended it.
int ReceiveKilledAt(const Config& hub, const std::string& crashAt) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVI_CRASH_AT", crashAt.c_str(), 1);
    try {
      Receive(hub, {kFirst, "2026-03"}, testing::LoggingTo(hub));
    } catch (const std::exception&) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(HubRecovery, KilledAtEveryStepTheNextRunSendsEveryTable) {
  if (!door::kCrashPointsBuilt) GTEST_SKIP() << "built without TAVI_CRASH_POINTS";
  const char* const kSteps[] = {"temp-created",  "half-written",   "written",
                                "synced",        "renamed",        "dir-synced",
                                "append-opened", "append-written", "removed"};
  const fs::path root = dir_.Path() / "run";
  int points = 0;
  std::string counts;
  for (const char* step : kSteps) {
    int n = 1;
    for (;; ++n) {
      const Config hub = CopyTo(root);
      const std::string crashAt = std::string(step) + ":" + std::to_string(n);
      const int status = ReceiveKilledAt(hub, crashAt);
      if (status == 0) break;  // this step comes fewer than n times in a run
      ASSERT_EQ(status, 128 + SIGKILL) << "a run that was to die at " << crashAt;
      ++points;
      ASSERT_NO_THROW(Receive(hub, {kNext, "2026-03"}, testing::LoggingTo(hub)))
          << "after a kill at " << crashAt;
      ASSERT_EQ(RoundDone(root), "") << "after a kill at " << crashAt;
    }
    counts += std::string(" ") + step + " " + std::to_string(n - 1);
  }
  std::printf("[ kills ] %d kill points in a receive:%s\n", points, counts.c_str());
  EXPECT_GT(points, 0);
}

// A small file system of its own, in a mount namespace of this test's process, so that
// the disk can be filled to any level without touching anyone else's.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    if (unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("no mount namespace: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount("tavi-test", at.c_str(), "tmpfs", 0, "size=1m,mode=755") != 0) {
      why_ = std::string("no tmpfs: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why it could not be made; "" when it was.
  const std::string& Refusal() const { return why_; }
  // Takes all but `room` bytes of what is free, in one file.
  void FillLeaving(size_t room) const {
    struct statvfs facts {};
    ASSERT_EQ(statvfs(at_.c_str(), &facts), 0);
    const auto free = static_cast<size_t>(facts.f_bavail) * facts.f_frsize;
    const int fd = open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (free > room) {
      ASSERT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(free - room)), 0);
    }
    close(fd);
  }
  void Empty() const { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(HubRecovery, OnAFullDiskAtEveryFillLevelTheNextRunSendsEveryTable) {
  const fs::path at = dir_.Path() / "disk";
  const SmallDisk disk(at);
  if (!disk.Refusal().empty()) GTEST_SKIP() << disk.Refusal();
  const fs::path root = at / "run";
  int failedRuns = 0;
  size_t room = 0;
  for (;; room += 4096) {
    disk.Empty();
    const Config hub = CopyTo(root);
    disk.FillLeaving(room);
    bool failed = false;
    try {
      Receive(hub, {kFirst, "2026-03"}, testing::LoggingTo(hub));
    } catch (const std::exception&) {
      failed = true;
    }
    disk.Empty();
    ASSERT_NO_THROW(Receive(hub, {kNext, "2026-03"}, testing::LoggingTo(hub)))
        << "after a full disk with " << room << " bytes free";
    ASSERT_EQ(RoundDone(root), "") << "after a full disk with " << room << " bytes free";
    if (!failed) break;
    ++failedRuns;
    ASSERT_LT(room, 1u << 20) << "no run had room enough";
  }
  std::printf("[ disk ] %d fill levels stopped a receive; %zu bytes free let it finish\n",
              failedRuns, room);
  EXPECT_GT(failedRuns, 0);
}

TEST_F(HubRecovery, AMembersOutboundThatCannotBeWrittenHoldsBackOnlyThatMember) {
  // A file where board 12's outbound folder should be, and then one under the name of the
  // packet itself.
  for (const char* planted : {"hub/12/out", "hub/12/out/tavi-7-1-1773523900.tlp"}) {
    SCOPED_TRACE(planted);
    fs::remove_all(dir_.Path() / "hub/12/out");
    fs::create_directories((dir_.Path() / planted).parent_path());
    dir_.Write(planted, "planted");
    const Config hub = CopyTo(dir_.Path() / "run");
    EXPECT_THROW(Receive(hub, {kFirst, "2026-03"}, Collect()), LeagueError);
    ASSERT_EQ(LeaguePacketsAt(dir_.Path() / "run", 11).size(), 1u);  // the other has its own
    fs::remove(dir_.Path() / "run" / planted);
    ASSERT_NO_THROW(Receive(hub, {kNext, "2026-03"}, Collect()));
    EXPECT_EQ(RoundDone(dir_.Path() / "run"), "");
  }
}

TEST_F(HubRecovery, OneLeaguePacketWaitsForAMemberThatNeverPolls) {
  Receive(hub_, {kFirst, "2026-03"}, Collect());
  for (int64_t at = kNext; at < kNext + 3 * 60; at += 60) {
    SendBoth(at);
    Receive(hub_, {at + 30, "2026-03"}, Collect());
  }
  EXPECT_EQ(RoundDone(dir_.Path()), "");
  EXPECT_EQ(LeaguePacketsAt(dir_.Path(), 12),
            std::vector<std::string>{"tavi-7-1-" + std::to_string(kNext + 2 * 60 + 30) + ".tlp"});
}

TEST_F(HubRecovery, APacketThatCannotBeMovedAsideStaysAndTheOthersAreTaken) {
  const std::string& forged = forgedName_;
  // No bad folder can be made; then a bad folder with a thousand files of the name.
  for (const bool thousand : {false, true}) {
    SCOPED_TRACE(thousand ? "a thousand of its name" : "no bad folder");
    const fs::path root = dir_.Path() / "run";
    const Config hub = CopyTo(root);
    if (thousand) {
      fs::create_directory(root / "hub/11/bad");
      for (int i = 0; i < 1000; ++i) {
        std::FILE* file = std::fopen(
            (root / "hub/11/bad" / (forged + (i == 0 ? "" : "." + std::to_string(i)))).c_str(),
            "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
      }
    } else {
      std::FILE* file = std::fopen((root / "hub/11/bad").c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fclose(file);
    }
    logs_.clear();
    const ReceiveCounts counts = Receive(hub, {kFirst, "2026-03"}, Collect());
    EXPECT_EQ(counts.taken, 3);
    EXPECT_EQ(RoundDone(root), "");
    if (thousand) {
      EXPECT_TRUE(fs::exists(root / "hub/11/bad" / (forged + ".1000")));
      EXPECT_FALSE(fs::exists(root / "hub/11/in" / forged));
    } else {
      EXPECT_TRUE(fs::exists(root / "hub/11/in" / forged));  // left where it is
      const auto line = std::find_if(logs_.begin(), logs_.end(), [&](const std::string& l) {
        return l.find(forged) != std::string::npos;
      });
      ASSERT_NE(line, logs_.end());
      EXPECT_NE(line->find("bad signature"), std::string::npos) << *line;
      EXPECT_NE(line->find("left where it is"), std::string::npos) << *line;
    }
  }
}

}  // namespace
}  // namespace league
