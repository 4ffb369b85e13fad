// Several nodes on one player file: separate processes (standings_writer, linked with the
// real standings code) recording hands at once, and writers killed mid-rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/file_ops.h"
#include "door/util.h"
#include "standings/player_file.h"
#include "testing/harness.h"

extern char** environ;

namespace standings {
namespace {

const std::string kWriter = std::string(TAVI_BUILD_DIR) + "/standings_writer";

pid_t Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kWriter.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kWriter.c_str(), nullptr, nullptr, argv.data(), environ);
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
    // Another node holds the file for 2.5 seconds: the writer's first lock wait runs out
    // (error 70) and the error handler retries it after a one-second Pause.
    door::FileLock held(door::LockPathFor((dir.Path() / kPlayerFileName).string()),
                        door::LockMode::Exclusive);
    node = Spawn({dir.Path().string(), "LATE NODE", "hands", "1", "1"});
    dir.Write("GO", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  EXPECT_EQ(WaitAtMost(node, 20000), 0) << "the node did not get past its lock retry";
  const PlayerFile file = ParsePlayerFile(dir.Read(kPlayerFileName));
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(Columns(file.records[0], 21, 5), "1   1");
}

TEST(ManyNodes, WritersKilledMidRewriteAlwaysLeaveAWholeFile) {
  door::testing::TempWorkDir dir;
  constexpr int kWriters = 4;
  constexpr int kKills = 600;
  // Forty quiet callers make every rewrite a 12 KB file; the writers are known already.
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i) records.push_back(NewRecord("QUIET " + std::to_string(i)));
  for (int w = 1; w <= kWriters; ++w) records.push_back(NewRecord("WRITER " + std::to_string(w)));
  dir.Write(kPlayerFileName, FormatPlayerFile(PlayerFile{DefaultHeader("0326"), records}));
  dir.Write("GO", "");

  const std::string tempPrefix = door::TempPrefixFor(kPlayerFileName);
  std::vector<pid_t> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(Spawn({dir.Path().string(), "WRITER " + std::to_string(w), "churn"}));
  }
  std::mt19937 random(20260310);
  std::uniform_int_distribution<int> pauseUs(1000, 8000);
  std::uniform_int_distribution<int> pick(0, kWriters - 1);
  int landedMidRewrite = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
    // Every other kill is aimed at a writer whose temporary file is in sight, the rest
    // fall on any writer at any moment.
    int victim = pick(random);
    if (kill % 2 == 1) {
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(tempPrefix)) continue;
        const pid_t owner = std::atoi(name.c_str() + tempPrefix.size());
        for (int w = 0; w < kWriters; ++w) {
          if (writers[static_cast<size_t>(w)] == owner) victim = w;
        }
      }
    }
    const pid_t pid = writers[static_cast<size_t>(victim)];
    ::kill(pid, SIGKILL);
    ASSERT_EQ(WaitFor(pid), 128 + SIGKILL);
    // The victim's temporary file (named with its pid) still there means the kill fell
    // between the start of its rewrite and the rename.
    const std::string ownPrefix = tempPrefix + std::to_string(pid) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(ownPrefix)) {
        ++landedMidRewrite;
        std::filesystem::remove(entry.path());  // the sysop's clean-up of a crashed node
      }
    }
    ASSERT_EQ(Malformation(ReadFile(dir.Path() / kPlayerFileName), records.size()), "")
        << "after kill " << kill + 1;
    writers[static_cast<size_t>(victim)] =
        Spawn({dir.Path().string(), "WRITER " + std::to_string(victim + 1), "churn"});
  }
  for (pid_t pid : writers) {
    ::kill(pid, SIGKILL);
    WaitFor(pid);
  }
  std::printf("[ kills ] %d of %d kills landed while the victim's temporary file existed\n",
              landedMidRewrite, kKills);
  EXPECT_EQ(Malformation(ReadFile(dir.Path() / kPlayerFileName), records.size()), "");
  EXPECT_GT(landedMidRewrite, 0) << "no kill fell inside a rewrite: the test proved nothing";
}

}  // namespace
}  // namespace standings
