// The player file under load: the latency of recording a hand while other processes
// (distinct callers of a 50-record file) record hands in the same file, against the
// floor of this machine, one fsync'd write-and-rename of a file of the same size.
//
// Every node is a forked process running the real RecordHand (exclusive lock on
// TAVIPLAY.LCK, fresh read, day slot replaced, fsync'd replace). Two loads:
//   saturated  every node records hands back to back (the worst case: the lock is
//              never free);
//   paced      every node records one hand every --pace-ms (random phase), for
//              --paced-seconds. The default, 2 s, is the fastest a caller can go: the
//              final score of every hand stays up for a 2-second pause before the hand
//              is recorded (a person takes half a minute or more per hand).
//   met        the same pace, but every node records its hands at the same instants, on
//              the half second of the wall clock: a pause ends when the clock's rounded
//              second changes, so nodes whose pauses end in the same second all ask for
//              the lock at once.
// Nothing lost: before each hand a node reads the file (no lock: a replace is atomic)
// and checks that its record is still exactly what it last wrote; at the end the parent
// checks that every record's day totals grew by exactly its node's hand count. A lock
// wait of a second or more would be a sharing conflict: it shows as a lock retry. Fair
// turns: a hand is overtaken when one that asked for the lock later (by more than
// 0.2 ms, the measurement's slack) was recorded before it.
//
// Usage: load_bench --dir DIR [--nodes 1,8,24,49] [--seconds 3] [--repeats 3]
//                   [--pace-ms 2000] [--paced-seconds 10] [--modes saturated,paced,met]
// Prints one JSON object per line (floor and load results); a summary on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_floor.h"
#include "bench/bench_player_files.h"
#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/null_backends.h"
#include "standings/player_file.h"
#include "standings/standings.h"

namespace {

constexpr int kRecords = 50;
constexpr int kFloorSamples = 60;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Options {
  std::string dir;
  std::vector<int> nodes = {1, 8, 24, 49};
  double seconds = 3;
  int repeats = 3;
  int paceMs = 2000;
  double pacedSeconds = 10;
  std::vector<std::string> modes = {"saturated", "paced", "met"};
};

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--dir") {
      options.dir = value;
    } else if (flag == "--nodes") {
      options.nodes.clear();
      for (const std::string& n : SplitCommas(value)) options.nodes.push_back(std::stoi(n));
    } else if (flag == "--seconds") {
      options.seconds = std::stod(value);
    } else if (flag == "--repeats") {
      options.repeats = std::stoi(value);
    } else if (flag == "--pace-ms") {
      options.paceMs = std::stoi(value);
    } else if (flag == "--paced-seconds") {
      options.pacedSeconds = std::stod(value);
    } else if (flag == "--modes") {
      options.modes = SplitCommas(value);
    } else {
      std::fprintf(stderr, "load_bench: unknown flag %s\n", flag.c_str());
      std::exit(2);
    }
  }
  if (options.dir.empty()) {
    std::fprintf(stderr, "usage: load_bench --dir DIR [--nodes 1,8,24,49] [--seconds 3] ...\n");
    std::exit(2);
  }
  return options;
}

// Latency figures of a set of samples (nanoseconds), in microseconds.
struct Summary {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

Summary Summarise(std::vector<int64_t> samples) {
  Summary summary;
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    const size_t index = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return static_cast<double>(samples[std::clamp<size_t>(index, 1, samples.size()) - 1]) / 1e3;
  };
  summary.median = at(0.5);
  summary.p99 = at(0.99);
  summary.max = static_cast<double>(samples.back()) / 1e3;
  return summary;
}

// The floor: one durable write-and-rename of a file of the same size.
int64_t OneDurableReplaceNs(const std::string& bytes) {
  const int64_t start = NowNs();
  if (!bench::DurableReplace("FLOOR.tmp", "FLOOR.DAT", bytes)) {
    std::perror("load_bench: floor");
    std::exit(1);
  }
  return NowNs() - start;
}

// What one node sends back to the parent.
struct NodeResult {
  int64_t hands = 0;
  int64_t lost = 0;  // times its record was found changed by someone else
  int64_t lockRetries = 0;
  int64_t failed = 0;  // 1 when a door error ended the node
  std::vector<int64_t> latenciesNs;
  std::vector<int64_t> asksNs;  // when each hand was begun (the monotonic clock)
};

std::string ResultPath(int node) {
  return "node-" + std::to_string(node) + ".result";
}

void SaveResult(int node, const NodeResult& result) {
  std::string bytes;
  const auto put = [&](int64_t value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  put(result.hands);
  put(result.lost);
  put(result.lockRetries);
  put(result.failed);
  put(static_cast<int64_t>(result.latenciesNs.size()));
  for (int64_t latency : result.latenciesNs) put(latency);
  for (int64_t ask : result.asksNs) put(ask);
  door::ReplaceFile(ResultPath(node), bytes);
}

NodeResult LoadResult(int node) {
  NodeResult result;
  result.failed = 1;
  std::string bytes;
  try {
    bytes = door::ReadWholeFile(ResultPath(node));
  } catch (const door::DoorError&) {
    return result;
  }
  size_t offset = 0;
  const auto get = [&] {
    int64_t value = 0;
    if (offset + sizeof value <= bytes.size())
      std::memcpy(&value, bytes.data() + offset, sizeof value);
    offset += sizeof value;
    return value;
  };
  result.hands = get();
  result.lost = get();
  result.lockRetries = get();
  result.failed = get();
  const int64_t count = get();
  for (int64_t i = 0; i < count; ++i) result.latenciesNs.push_back(get());
  for (int64_t i = 0; i < count; ++i) result.asksNs.push_back(get());
  return result;
}

const std::string* RecordOf(const standings::PlayerFile& file, const std::string& name) {
  for (const std::string& record : file.records) {
    if (record.compare(0, standings::kNameLength, name) == 0) return &record;
  }
  return nullptr;
}

int64_t SumOfDayTotals(const std::string& record) {
  int64_t sum = 0;
  for (int day = 1; day <= standings::kDaySlots; ++day) sum += standings::DayScore(record, day);
  return sum;
}

// The first half second of the wall clock (x.500) at least 100 ms from now, on the
// monotonic clock.
int64_t NextHalfSecondNs() {
  const int64_t wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  const int64_t steadyNs = NowNs();
  const int64_t from = wallNs + 100'000'000 - 500'000'000;
  const int64_t boundary = (from / 1'000'000'000 + 1) * 1'000'000'000 + 500'000'000;
  return steadyNs + (boundary - wallNs);
}

// One node: player `node` (1-based) recording hands until `endNs`, one every `paceNs`
// (0: back to back) from a random phase, or with `met` from the next half second, after
// the start signal (end of file on `startFd`).
[[noreturn]] void RunNode(int node, int startFd, double seconds, int64_t paceNs, bool met,
                          uint64_t seed) {
  NodeResult result;
  door::SystemClock clock;
  auto console = door::MakeHeadlessConsole();
  door::PollWaiter waiter(clock);
  door::DoorContext ctx(clock, *console, waiter);
  ctx.UserName = bench::PlayerName(node);
  const std::string TurnsPerDay = "9";
  try {
    std::string PlayerLine = *RecordOf(standings::ReadPlayerFile(ctx), ctx.UserName);
    char signal = 0;
    while (read(startFd, &signal, 1) > 0) {
    }
    const int64_t startNs = NowNs();
    const int64_t endNs = startNs + static_cast<int64_t>(seconds * 1e9);
    std::mt19937_64 random(seed);
    int64_t nextNs = met          ? NextHalfSecondNs()
                     : paceNs > 0 ? startNs + static_cast<int64_t>(random() % paceNs)
                                  : startNs;
    for (int64_t hand = 0;; ++hand) {
      if (paceNs > 0) {
        const int64_t waitNs = nextNs - NowNs();
        if (waitNs > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
        nextNs += paceNs;
      }
      if (NowNs() >= endNs) break;
      // Untimed: is my record still what I last wrote?
      const standings::PlayerFile seen =
          standings::ParsePlayerFile(door::ReadWholeFile(standings::kPlayerFileName));
      const std::string* mine = RecordOf(seen, ctx.UserName);
      if (mine == nullptr || *mine != PlayerLine) {
        ++result.lost;
        if (mine != nullptr) PlayerLine = *mine;
      }
      // One hand of 1 point on a day of the month, a turn used of nine.
      const int day = 1 + static_cast<int>(hand % standings::kDaySlots);
      std::string StatusFlags = "0000N9" + standings::TwoDigits(day) + "NN";
      std::string DayTotal = standings::DayTotalText(PlayerLine, day);
      std::string HandScore = "1";
      const int64_t before = NowNs();
      standings::RecordHand(ctx, StatusFlags, TurnsPerDay, DayTotal, HandScore, PlayerLine);
      result.latenciesNs.push_back(NowNs() - before);
      result.asksNs.push_back(before);
      ++result.hands;
    }
  } catch (const door::DoorError& error) {
    std::fprintf(stderr, "load_bench: node %d: error %d %s\n", node, error.Number(),
                 error.Detail().c_str());
    result.failed = 1;
  }
  result.lockRetries = ctx.lockRetries;
  SaveResult(node, result);
  _exit(0);
}

struct LoadRun {
  std::string mode;
  int others = 0;
  int repeat = 0;
  double seconds = 0;
  int64_t allHands = 0;  // every node's hands (each one's latency counts)
  int64_t lost = 0;      // changed records seen by the nodes
  int64_t missing = 0;   // day-total points missing from the file at the end
  int64_t lockRetries = 0;
  int64_t failedNodes = 0;
  int64_t fewestHands = -1;  // of one node: how fairly the lock was shared
  int64_t mostHands = 0;
  int64_t overtaken = 0;   // hands recorded after one that asked later
  int64_t mostLeadNs = 0;  // by how much the overtaking hand had asked later, at most
  Summary latency;
};

// Hands (asked, done) recorded after a hand that asked for the lock more than `slackNs`
// later: with the lock handed out in turn there are none. `mostLeadNs` is the longest
// time by which an overtaking hand had asked later.
int64_t CountOvertaken(std::vector<std::pair<int64_t, int64_t>> hands, int64_t slackNs,
                       int64_t& mostLeadNs) {
  // In the order they were done: a hand asked earlier than one done before it.
  std::sort(hands.begin(), hands.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  int64_t overtaken = 0;
  int64_t latestAskDone = INT64_MIN;  // the latest ask among the hands done so far
  mostLeadNs = 0;
  for (const auto& [asked, done] : hands) {
    if (latestAskDone > asked + slackNs) ++overtaken;
    if (latestAskDone > asked) mostLeadNs = std::max(mostLeadNs, latestAskDone - asked);
    latestAskDone = std::max(latestAskDone, asked);
  }
  return overtaken;
}

LoadRun RunLoad(const std::string& mode, int others, int repeat, const Options& options,
                const std::string& fileBytes, const standings::PlayerFile& initial) {
  door::ReplaceFile(standings::kPlayerFileName, fileBytes);
  const int nodes = others + 1;
  int startPipe[2];
  if (pipe2(startPipe, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const bool met = mode == "met";
  const bool paced = mode == "paced" || met;
  const double seconds = paced ? options.pacedSeconds : options.seconds;
  std::vector<pid_t> children;
  for (int node = 1; node <= nodes; ++node) {
    std::remove(ResultPath(node).c_str());
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      std::exit(1);
    }
    if (pid == 0) {
      close(startPipe[1]);
      const int64_t paceNs = paced ? int64_t{options.paceMs} * 1'000'000 : 0;
      RunNode(node, startPipe[0], seconds, paceNs, met,
              static_cast<uint64_t>(repeat * 1000 + node));
    }
    children.push_back(pid);
  }
  close(startPipe[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50 + 2 * nodes));  // all reach the start
  close(startPipe[1]);
  for (pid_t child : children) waitpid(child, nullptr, 0);

  LoadRun run;
  run.mode = mode;
  run.others = others;
  run.repeat = repeat;
  run.seconds = seconds;
  std::vector<int64_t> counted;
  std::vector<std::pair<int64_t, int64_t>> hands;  // (asked, done) of every hand
  const standings::PlayerFile final =
      standings::ParsePlayerFile(door::ReadWholeFile(standings::kPlayerFileName));
  for (int node = 1; node <= nodes; ++node) {
    const NodeResult result = LoadResult(node);
    run.allHands += result.hands;
    run.lost += result.lost;
    run.lockRetries += result.lockRetries;
    run.failedNodes += result.failed;
    run.fewestHands = run.fewestHands < 0 ? result.hands : std::min(run.fewestHands, result.hands);
    run.mostHands = std::max(run.mostHands, result.hands);
    counted.insert(counted.end(), result.latenciesNs.begin(), result.latenciesNs.end());
    for (size_t i = 0; i < result.latenciesNs.size() && i < result.asksNs.size(); ++i) {
      hands.emplace_back(result.asksNs[i], result.asksNs[i] + result.latenciesNs[i]);
    }
    const std::string name = bench::PlayerName(node);
    const std::string* before = RecordOf(initial, name);
    const std::string* after = RecordOf(final, name);
    const int64_t grown = after ? SumOfDayTotals(*after) - SumOfDayTotals(*before) : 0;
    run.missing += std::max<int64_t>(0, result.hands - grown);
  }
  if (final.records.size() != initial.records.size()) run.missing += 1'000'000;
  run.latency = Summarise(counted);
  run.overtaken = CountOvertaken(std::move(hands), 200'000, run.mostLeadNs);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::filesystem::create_directories(options.dir);
  if (chdir(options.dir.c_str()) != 0) {
    std::perror("chdir");
    return 1;
  }
  door::SystemClock clock;
  const standings::PlayerFile initial =
      bench::FullPlayerFile(standings::MonthCode(clock.Now()), kRecords);
  const std::string fileBytes = standings::FormatPlayerFile(initial);

  for (int repeat = 1; repeat <= options.repeats; ++repeat) {
    std::vector<int64_t> floor;
    for (int i = 0; i < kFloorSamples; ++i) floor.push_back(OneDurableReplaceNs(fileBytes));
    const Summary floorSummary = Summarise(floor);
    std::printf(
        "{\"kind\":\"floor\",\"repeat\":%d,\"bytes\":%zu,\"median_us\":%.1f,\"p99_us\":%.1f}\n",
        repeat, fileBytes.size(), floorSummary.median, floorSummary.p99);
    std::fflush(stdout);
    for (const std::string& mode : options.modes) {
      for (int others : options.nodes) {
        const LoadRun run = RunLoad(mode, others, repeat, options, fileBytes, initial);
        std::printf(
            "{\"kind\":\"load\",\"mode\":\"%s\",\"others\":%d,\"repeat\":%d,\"seconds\":%.1f,"
            "\"hands\":%lld,\"hands_per_s\":%.1f,\"median_us\":%.1f,"
            "\"p99_us\":%.1f,\"max_us\":%.1f,\"floor_median_us\":%.1f,\"lost\":%lld,"
            "\"missing\":%lld,\"lock_retries\":%lld,\"failed_nodes\":%lld,"
            "\"fewest_node_hands\":%lld,\"most_node_hands\":%lld,\"overtaken\":%lld,"
            "\"overtaken_lead_max_us\":%.1f}\n",
            run.mode.c_str(), run.others, run.repeat, run.seconds,
            static_cast<long long>(run.allHands), static_cast<double>(run.allHands) / run.seconds,
            run.latency.median, run.latency.p99, run.latency.max, floorSummary.median,
            static_cast<long long>(run.lost), static_cast<long long>(run.missing),
            static_cast<long long>(run.lockRetries), static_cast<long long>(run.failedNodes),
            static_cast<long long>(run.fewestHands), static_cast<long long>(run.mostHands),
            static_cast<long long>(run.overtaken), static_cast<double>(run.mostLeadNs) / 1e3);
        std::fflush(stdout);
        std::fprintf(
            stderr,
            "load %-9s %2d others: median %8.0f us, p99 %8.0f us, %7.1f hands/s "
            "(floor %.0f us), lost %lld, missing %lld, retries %lld, overtaken %lld (by up to "
            "%.0f us)\n",
            run.mode.c_str(), run.others, run.latency.median, run.latency.p99,
            static_cast<double>(run.allHands) / run.seconds, floorSummary.median,
            static_cast<long long>(run.lost), static_cast<long long>(run.missing),
            static_cast<long long>(run.lockRetries), static_cast<long long>(run.overtaken),
            static_cast<double>(run.mostLeadNs) / 1e3);
      }
    }
  }
  return 0;
}
