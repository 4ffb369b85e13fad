// Several nodes on one player file: separate processes (standings_writer, linked with the
// real standings code) recording hands at once, and writers killed mid-rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "door/core/util.h"
#include "door/files/crash_point.h"
#include "door/files/file_ops.h"
#include "standings/player_file.h"
#include "testing/harness.h"

extern char** environ;

namespace standings {
namespace {

const std::string kWriter = std::string(TAVI_BUILD_DIR) + "/standings_writer";

// Starts a writer; `crashAt`, when given, is its TAVI_CRASH_AT (door/files/crash_point.h).
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& crashAt = "") {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kWriter.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TAVI_CRASH_")) environment.emplace_back(*entry);
  }
  if (!crashAt.empty()) environment.push_back("TAVI_CRASH_AT=" + crashAt);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kWriter.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (error != 0) ADD_FAILURE() << "cannot start " << kWriter << ": " << std::strerror(error);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Why a player file is not well formed, or "" when it is: a 56-character header, then
// 275-character records, every line ended by CR LF, nothing else.
std::string Malformation(const std::string& bytes, size_t expectedRecords) {
  if (bytes.empty()) return "the file is empty";
  size_t start = 0;
  size_t line = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) return "line " + std::to_string(line + 1) + " lacks CR LF";
    const size_t length = end - start;
    const size_t expected = line == 0 ? kHeaderLength : kRecordLength;
    if (length != expected) {
      return "line " + std::to_string(line + 1) + " has " + std::to_string(length) + " characters";
    }
    if (bytes.substr(start, end - start).find('\n') != std::string::npos) return "stray LF";
    start = end + 2;
    ++line;
  }
  if (line != expectedRecords + 1) return std::to_string(line) + " lines";
  return "";
}

std::string NodeName(int node) {
  return "NODE " + std::to_string(node);
}

TEST(ManyNodes, SixteenProcessesRecordingAtOnceLoseNoUpdate) {
  door::testing::TempWorkDir dir;
  constexpr int kNodes = 16;
  constexpr int kDays = 10;
  constexpr int kHandsPerDay = 3;
  // No player file yet: the nodes also race to create it and to append themselves.
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(Spawn({dir.Path().string(), NodeName(node), "hands", std::to_string(kDays),
                           std::to_string(kHandsPerDay)}));
  }
  dir.Write("GO", "");
  for (pid_t pid : nodes) EXPECT_EQ(WaitFor(pid), 0) << "node " << pid << " failed";

  const std::string bytes = dir.Read(kPlayerFileName);
  ASSERT_EQ(Malformation(bytes, kNodes), "");
  const PlayerFile file = ParsePlayerFile(bytes);
  EXPECT_EQ(file.header, DefaultHeader("0326"));
  int handsRecorded = 0;
  std::vector<bool> seen(kNodes + 1, false);
  for (const std::string& record : file.records) {
    const int node = std::stoi(record.substr(5, 2));
    ASSERT_EQ(record.substr(0, 20), door::LeftJustify(NodeName(node), 20));
    EXPECT_FALSE(seen[static_cast<size_t>(node)]) << NodeName(node) << " appended twice";
    seen[static_cast<size_t>(node)] = true;
    for (int day = 1; day <= 31; ++day) {
      const bool played = day <= kDays;
      EXPECT_EQ(Columns(record, 5 * day + 16, 5), played ? "3   3" : "00000")
          << NodeName(node) << ", day " << day << ": an update was lost";
      handsRecorded += HandsOnDay(record, day);
    }
    EXPECT_EQ(record.substr(175), std::string(100, '0'));
  }
  std::printf("[ nodes ] %d processes recorded %d hands; the file holds %d\n", kNodes,
              kNodes * kDays * kHandsPerDay, handsRecorded);
  EXPECT_EQ(handsRecorded, kNodes * kDays * kHandsPerDay);
}

// One caller on two nodes at once (the writers know nothing of the guard that keeps a
// caller to one node): each hand is added to the record as the file has it under the
// lock, so both nodes' hands count in the hands digit and in the day total.
TEST(ManyNodes, OneCallerRecordingOnTwoNodesAtOnceLosesNoHand) {
  door::testing::TempWorkDir dir;
  dir.Write(kPlayerFileName, FormatPlayerFile(PlayerFile{DefaultHeader("0326"), {}}));
  constexpr int kDays = 5;
  constexpr int kHandsPerDay = 4;  // each node; both together stay within one digit
  const pid_t first = Spawn(
      {dir.Path().string(), "TWICE", "hands", std::to_string(kDays), std::to_string(kHandsPerDay)});
  const pid_t second = Spawn(
      {dir.Path().string(), "twice", "hands", std::to_string(kDays), std::to_string(kHandsPerDay)});
  dir.Write("GO", "");
  EXPECT_EQ(WaitFor(first), 0);
  EXPECT_EQ(WaitFor(second), 0);
  const PlayerFile file = ParsePlayerFile(dir.Read(kPlayerFileName));
  ASSERT_EQ(file.records.size(), 1u) << "the caller was appended twice";
  for (int day = 1; day <= kDays; ++day) {
    EXPECT_EQ(Columns(file.records[0], 5 * day + 16, 5), "8   8") << "day " << day;
  }
}

// The exit status of `pid`, or -1 when it has not ended within `limitMs` (it is then
// killed): a node that never ends must fail the test, not hang it.
int WaitAtMost(pid_t pid, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  WaitFor(pid);
  return -1;
}

TEST(ManyNodes, ANodeMeetingALockHeldForSecondsRetriesAndGoesOn) {
  door::testing::TempWorkDir dir;
  dir.Write(kPlayerFileName, DefaultHeader("0326") + "\r\n");
  pid_t node = -1;
  {
    // Another node holds the file until the writer's lock wait has run out (error 70)
    // and the error handler is retrying it: the writer says so with LATE NODE.retried.
    door::FileLock held(door::LockPathFor((dir.Path() / kPlayerFileName).string()),
                        door::LockMode::Exclusive);
    node = Spawn({dir.Path().string(), "LATE NODE", "hands", "1", "1"});
    dir.Write("GO", "");
    bool retried = false;
    while (!(retried = dir.Exists("LATE NODE.retried"))) {
      int status = 0;
      if (waitpid(node, &status, WNOHANG) == node) break;  // ended without a retry
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(retried) << "the node ended while another held the lock, without a retry";
  }
  EXPECT_EQ(WaitAtMost(node, 120000), 0) << "the node did not get past its lock retry";
  const PlayerFile file = ParsePlayerFile(dir.Read(kPlayerFileName));
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(Columns(file.records[0], 21, 5), "1   1");
}

// The writers kill themselves at their crash points (door/files/crash_point.h), while the
// others go on writing: at every step of each of their first twelve rewrites, each point
// once, in an order drawn from the seed.
TEST(ManyNodes, WritersKilledAtEveryStepOfARewriteAlwaysLeaveAWholeFile) {
  if (!door::kCrashPointsBuilt) GTEST_SKIP() << "built without TAVI_CRASH_POINTS";
  door::testing::TempWorkDir dir;
  constexpr int kWriters = 4;
  const char* const kSteps[] = {"temp-created", "half-written", "written",
                                "synced",       "renamed",      "dir-synced"};
  constexpr int kStepCount = 6;
  constexpr int kRewrites = 12;  // a kill in the first to the twelfth rewrite of a writer
  constexpr int kKills = kStepCount * kRewrites;
  constexpr int kBeforeRename = 4;  // the first four steps come before the rename
  // Forty quiet callers make every rewrite a 12 KB file; the writers are known already.
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i) records.push_back(NewRecord("QUIET " + std::to_string(i)));
  for (int w = 1; w <= kWriters; ++w) records.push_back(NewRecord("WRITER " + std::to_string(w)));
  dir.Write(kPlayerFileName, FormatPlayerFile(PlayerFile{DefaultHeader("0326"), records}));
  dir.Write("GO", "");

  const char* given = std::getenv("TAVI_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  const std::string replay =
      "seed " + std::to_string(seed) + ", replay with TAVI_TEST_SEED=" + std::to_string(seed);
  struct KillPoint {
    int step = 0;
    int rewrite = 1;
  };
  std::vector<KillPoint> points;
  for (int step = 0; step < kStepCount; ++step) {
    for (int rewrite = 1; rewrite <= kRewrites; ++rewrite) points.push_back({step, rewrite});
  }
  std::mt19937 random(seed);
  std::shuffle(points.begin(), points.end(), random);
  size_t nextPoint = 0;
  const std::string tempPrefix = door::TempPrefixFor(kPlayerFileName);
  struct Writer {
    pid_t pid = -1;  // -1: ended and not started again
    int step = 0;
  };
  std::vector<Writer> writers(kWriters);
  // Starts writer `w` at the next kill point; once every point is taken, it is not.
  const auto start = [&](int w) {
    Writer& writer = writers[static_cast<size_t>(w)];
    writer.pid = -1;
    if (nextPoint == points.size()) return;
    const KillPoint point = points[nextPoint++];
    writer.step = point.step;
    writer.pid = Spawn({dir.Path().string(), "WRITER " + std::to_string(w + 1), "churn"},
                       std::string(kSteps[point.step]) + ":" + std::to_string(point.rewrite) + ":" +
                           kPlayerFileName);
  };
  for (int w = 0; w < kWriters; ++w) start(w);
  int kills[kStepCount] = {};
  int temporariesLeft = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    int w = 0;
    while (w < kWriters && writers[static_cast<size_t>(w)].pid != pid) ++w;
    ASSERT_LT(w, kWriters) << "an unknown child " << pid;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer " << w + 1 << " ended by itself, status " << status << " (" << replay << ")";
    const int step = writers[static_cast<size_t>(w)].step;
    ++kills[step];
    // The victim's temporary file (named with its pid) is there only when it died before
    // the rename (a writer starting its call may have removed it already).
    const std::string ownPrefix = tempPrefix + std::to_string(pid) + ".";
    int own = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      if (entry.path().filename().string().starts_with(ownPrefix)) {
        ++own;
        std::filesystem::remove(entry.path());  // the next call of that node would
      }
    }
    EXPECT_LE(own, step < kBeforeRename ? 1 : 0) << "killed at " << kSteps[step] << ", " << replay;
    temporariesLeft += own;
    ASSERT_EQ(Malformation(ReadFile(dir.Path() / kPlayerFileName), records.size()), "")
        << "after kill " << kill + 1 << " at " << kSteps[step] << ", " << replay;
    start(w);
  }
  for (const Writer& writer : writers) {
    ASSERT_EQ(writer.pid, -1) << "a writer is left over (" << replay << ")";
  }
  std::printf("[ kills ] %d kills inside rewrites, %d temporary files left (%s):", kKills,
              temporariesLeft, replay.c_str());
  for (int step = 0; step < kStepCount; ++step) {
    std::printf(" %s %d", kSteps[step], kills[step]);
  }
  std::printf("\n");
  EXPECT_EQ(Malformation(ReadFile(dir.Path() / kPlayerFileName), records.size()), "");
  for (int step = 0; step < kStepCount; ++step) {
    EXPECT_EQ(kills[step], kRewrites) << kSteps[step] << ", " << replay;
  }
}

}  // namespace
}  // namespace standings
