// The league's hub at scale: the hub's receive of a league of N members with 50 players
// each, first taking every member's snapshot at once, then taking one new packet at a
// time (of a board whose players climb into the league's top ranks and, in the next run,
// fall out of them again, so that every member's table changes: the worst case of one
// packet).
//
// Each receive runs in a process of its own (this program started again with
// --receive), so that its peak memory is its own. Measured there: the wall time, the
// CPU time, the user-space instructions (perf_event_open; null where the kernel allows
// none), the bytes passed to write() (/proc/self/io wchar), the fsync and fdatasync calls
// (the linker wraps them: every library here is linked in statically) and the peak
// resident memory (VmHWM); and afterwards, by the parent, the largest league packet
// waiting for a member.
//
// Usage: league_bench --dir DIR [--members 100,1000] [--players 50] [--runs 3]
// Prints one JSON object a receive: {"members", "what" ("all" or "one"), "run", "ms",
// "cpu_ms", "instructions", "bytes_written", "fsyncs", "peak_rss_kb", "taken",
// "largest_member_packet"}; a summary on stderr.
#include <linux/perf_event.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/files/file_ops.h"
#include "league/commands.h"
#include "league/config.h"
#include "league/files.h"
#include "league/keys.h"
#include "league/packet.h"

extern char** environ;

namespace fs = std::filesystem;

// Every fsync and fdatasync of the program (-Wl,--wrap=fsync,--wrap=fdatasync).
std::atomic<long> gSyncs{0};
extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);
extern "C" int __wrap_fsync(int fd) {
  ++gSyncs;
  return __real_fsync(fd);
}
extern "C" int __wrap_fdatasync(int fd) {
  ++gSyncs;
  return __real_fdatasync(fd);
}

namespace {

constexpr int kHub = 1;
constexpr int kLeague = 7;
constexpr int64_t kStart = 1773523900;  // 2026-03-14T21:31:40Z
constexpr const char* kMonth = "2026-03";

struct Options {
  std::string dir;
  std::vector<int> members = {100, 1000};
  int players = 50;
  int runs = 3;
};

std::vector<int> NumberList(const std::string& text) {
  std::vector<int> numbers;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) numbers.push_back(std::stoi(item));
  return numbers;
}

league::KeyPair KeysOf(int board) {
  std::array<uint8_t, 32> seed{};
  seed[0] = static_cast<uint8_t>(board & 0xFF);
  seed[1] = static_cast<uint8_t>(board >> 8);
  seed[2] = 0xB5;
  return league::KeyPairFromSeed(seed);
}

// Members are boards 2 .. N+1; the hub is board 1.
int MemberBoard(int index) {
  return index + 2;
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A board's snapshot: `players` rows, net scores from a fixed sequence of the board's
// own, or (climbing) all above every other board's.
std::string Snapshot(int board, int players, int64_t sequence, bool climbing) {
  league::Packet packet;
  packet.kind = league::PacketKind::Snapshot;
  packet.league = kLeague;
  packet.board = board;
  packet.name = "Board " + std::to_string(board) + " BBS";
  packet.month = kMonth;
  packet.sequence = sequence;
  packet.time = league::UtcTimeText(sequence);
  uint64_t state = static_cast<uint64_t>(board) * 2654435761u + 12345;
  std::vector<int64_t> nets;
  for (int i = 0; i < players; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    nets.push_back(climbing ? 999999 - i : static_cast<int64_t>(1 + (state >> 33) % 900000));
  }
  std::sort(nets.rbegin(), nets.rend());
  for (int i = 0; i < players; ++i) {
    packet.players.push_back({0, nets[static_cast<size_t>(i)],
                              "B" + std::to_string(board) + " PLAYER " + std::to_string(i + 1)});
  }
  return league::SignedPacket(packet, KeysOf(board).secretKey);
}

fs::path LeagueFolder(const Options& options, int members) {
  return fs::path(options.dir) / ("league-" + std::to_string(members));
}

// The hub's folders, keys and configuration, and every member's first snapshot in its
// inbound folder.
void MakeLeague(const fs::path& root, int members, int players) {
  fs::remove_all(root);
  fs::create_directories(root / "keys");
  league::WriteNewKeyFiles((root / "keys/hub").string(), KeysOf(kHub));
  std::string config = "role = hub\nleague = " + std::to_string(kLeague) +
                       "\nboard = " + std::to_string(kHub) +
                       "\nname = League Hub\ndata = data\nkey = keys/hub\n"
                       "outbound = members/%BOARD%/out\ninbound = members/%BOARD%/in\n";
  for (int i = 0; i < members; ++i) {
    const int board = MemberBoard(i);
    const std::string key = "keys/" + std::to_string(board) + ".pub";
    WriteText(root / key, league::PublicKeyText(KeysOf(board).publicKey));
    config += "member = " + std::to_string(board) + " " + key + "\n";
    WriteText(root / "members" / std::to_string(board) / "in" /
                  league::PacketFileName(kLeague, board, kStart - 100),
              Snapshot(board, players, kStart - 100, false));
  }
  WriteText(root / "hub.cfg", config);
}

// The peak resident memory of this process's own image (VmHWM): ru_maxrss would carry
// the peak of the process that started it across exec.
long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long ProcIoField(const char* field) {
  std::ifstream io("/proc/self/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == std::string(field) + ":") return value;
  }
  return -1;
}

// Counts the user-space instructions from its start; -1 where the kernel allows none.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  long long Read() const {
    long long count = 0;
    if (fd_ < 0 || read(fd_, &count, sizeof count) != sizeof count) return -1;
    return count;
  }

 private:
  int fd_ = -1;
};

double CpuMs() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The child: one receive of the hub at `root`, its figures as one JSON object.
int ReceiveHere(const fs::path& root, int64_t at) {
  const std::string text = [&] {
    std::ifstream in(root / "hub.cfg", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  const league::Config config = league::ParseConfig(text, (root / "hub.cfg").string());
  const std::string log = league::JoinPath(config.data, league::kLogName);
  const league::Messages messages{
      [](const std::string&) {},
      [&](const std::string& line) { door::AppendToFile(log, line + "\n"); }};
  const long writtenBefore = ProcIoField("wchar");
  const long syncsBefore = gSyncs;
  const double cpuBefore = CpuMs();
  const InstructionCounter instructions;
  const auto start = std::chrono::steady_clock::now();
  const league::ReceiveCounts counts = league::Receive(config, {at, kMonth}, messages);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long long counted = instructions.Read();
  const double cpuMs = CpuMs() - cpuBefore;
  const long written = ProcIoField("wchar") - writtenBefore;
  const long syncs = gSyncs - syncsBefore;
  std::printf(
      "{\"ms\": %.2f, \"cpu_ms\": %.2f, \"instructions\": %s, \"bytes_written\": %ld, "
      "\"fsyncs\": %ld, \"peak_rss_kb\": %ld, \"taken\": %d, \"bad\": %d}\n",
      ms, cpuMs, counted < 0 ? "null" : std::to_string(counted).c_str(), written, syncs,
      PeakRssKb(), counts.taken, counts.bad);
  return 0;
}

// Starts this program again for one receive; its JSON object, or "" when it failed.
std::string ReceiveInChild(const fs::path& root, int64_t at) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string folder = root.string();
  const std::string when = std::to_string(at);
  std::vector<char*> argv = {const_cast<char*>(self.c_str()),   const_cast<char*>("--receive"),
                             const_cast<char*>(folder.c_str()), const_cast<char*>("--at"),
                             const_cast<char*>(when.c_str()),   nullptr};
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The largest file waiting in a member's outbound folder.
uintmax_t LargestMemberPacket(const fs::path& root) {
  uintmax_t largest = 0;
  for (const auto& member : fs::directory_iterator(root / "members")) {
    if (!fs::is_directory(member.path() / "out")) continue;
    for (const auto& file : fs::directory_iterator(member.path() / "out")) {
      largest = std::max(largest, fs::file_size(file.path()));
    }
  }
  return largest;
}

int Run(const Options& options) {
  for (const int members : options.members) {
    const fs::path root = LeagueFolder(options, members);
    MakeLeague(root, members, options.players);
    const auto report = [&](const char* what, int run, const std::string& figures) {
      if (figures.empty()) {
        std::printf("{\"members\": %d, \"what\": \"%s\", \"run\": %d, \"failed\": true}\n", members,
                    what, run);
      } else {
        std::printf(
            "{\"members\": %d, \"what\": \"%s\", \"run\": %d, %s, "
            "\"largest_member_packet\": %ju}\n",
            members, what, run, figures.substr(1, figures.size() - 2).c_str(),
            LargestMemberPacket(root));
      }
      std::fflush(stdout);
      std::fprintf(stderr, "%d members, %s, run %d: %s\n", members, what, run,
                   figures.empty() ? "failed" : figures.c_str());
    };
    report("all", 1, ReceiveInChild(root, kStart));
    const int climber = MemberBoard(members / 2);
    for (int run = 1; run <= options.runs; ++run) {
      const int64_t sequence = kStart + run;
      WriteText(root / "members" / std::to_string(climber) / "in" /
                    league::PacketFileName(kLeague, climber, sequence),
                Snapshot(climber, options.players, sequence, run % 2 == 1));
      report("one", run, ReceiveInChild(root, sequence));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "--receive" && args[2] == "--at") {
      return ReceiveHere(args[1], std::stoll(args[3]));
    }
    Options options;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
      if (args[i] == "--dir") {
        options.dir = args[i + 1];
      } else if (args[i] == "--members") {
        options.members = NumberList(args[i + 1]);
      } else if (args[i] == "--players") {
        options.players = std::stoi(args[i + 1]);
      } else if (args[i] == "--runs") {
        options.runs = std::stoi(args[i + 1]);
      } else {
        throw std::invalid_argument("unknown option " + args[i]);
      }
    }
    if (options.dir.empty() || args.size() % 2 != 0) {
      throw std::invalid_argument("usage: league_bench --dir DIR [--members 100,1000] ...");
    }
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "league_bench: %s\n", error.what());
    return 1;
  }
}
