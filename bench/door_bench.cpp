// Whole-program benchmarks of the built door, build/tavi-on, driven as a BBS drives it:
// a DOOR32.SYS names an inherited descriptor (one end of a socketpair, comm type 1, or
// a TCP connection accepted on 127.0.0.1, comm type 2 telnet), and this program plays
// the caller at the other end. The door runs headless (standard input /dev/null,
// standard output a log file), local music off.
//
//   startup   exec to the title screen's last byte; floor: exec of a small C++ program
//             (startup_floor, beside this one, linked to the libraries the door loads) to
//             its first byte on the same kind of link; the libraries both have mapped
//             are compared.
//   response  key -> last byte of the screen update over TCP loopback, for a draw (up
//             to "SWITCH WITH? "), a switch and a redraw of the play screen; floor: the
//             round trip of a trivial echo server process on the same kind of link. Both
//             are measured paced (a pause of 200 us and a reading of the server's CPU
//             time after each update, as the door's CPU time is read) and back to back
//             (the next key as soon as the answer is in). --cpus A,B keeps this program
//             on CPU A and the door or echo server on CPU B for the whole measurement.
//             Times in microseconds. Floors also measured: the three-call echo (a server
//             waiting as the door does) and, back to back, the same answering with as many
//             bytes as each update has.
//   screens   bytes of each screen (title, play screen, draw, switch, redraw, scoreboard
//             page, instructions, make-up question, calendar), the write() calls that
//             sent them and every system call from the read of its key to the read of the
//             next, counted by running the door under strace.
//   rss       peak resident memory (VmHWM) of a whole game: title, one full hand, the
//             scoreboard's pages, the farewell.
//   idle      CPU used over --seconds while the door waits at the command prompt, at the
//             scoreboard and inside a line input (three doors of each at once), from
//             /proc/<pid>/task/*/schedstat.
//   instructions
//             the door's instructions per key, counted by valgrind's callgrind over the
//             whole process (every instruction in user space: the door, the C and C++
//             libraries, the wrappers of the system calls): a call with 12 more draws (and
//             discards, or switches) or redraws minus the same call without them, over the
//             number added; and each key on its own, from a count dumped at every entry into
//             the door's wait (median and most after its first in the call, and the first,
//             which also builds what the later ones reuse), and the start: exec to the
//             first entry into the wait (the title's key wait, the title sent). --only UNIT
//             runs one kind; --profiles DIR keeps each call's whole profile there instead
//             (for callgrind_annotate; no count of each key).
//
// Every screen is recognised by the bytes it ends with; a key is sent only after the
// screen before it has fully arrived. Prints one JSON object per line.
//
// Usage: door_bench MODE [--door PATH] [--work DIR] [--runs N] [--seconds S]
//                        [--strace PATH] [--cpus A,B] [--valgrind PATH] [--only UNIT]
//                        [--profiles DIR]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_player_files.h"
#include "door/core/util.h"
#include "door/platform/system_clock.h"
#include "door/ports/clock.h"
#include "standings/player_file.h"

extern char** environ;

namespace {

constexpr int kDoorHandle = 50;  // the descriptor number DOOR32.SYS names
constexpr int kTurnsPerDay = 3;
const std::string kCallerName = "BENCH CALLER";

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(index, 1, values.size()) - 1];
}

struct Options {
  std::string mode;
  std::string door = std::string(TAVI_BUILD_DIR) + "/tavi-on";
  std::string work = std::string(TAVI_BUILD_DIR) + "/bench-work/door";
  std::string strace = "strace";
  std::string valgrind = "valgrind";
  std::string only;  // instructions: only this unit ("draw and discard", ...)
  // instructions: keep each call's whole profile here (no dumps; no count of each key).
  std::string profiles;
  int runs = 5;
  double seconds = 30;
  // --cpus A,B: the caller (this program) runs on CPU A, the door or the echo server on
  // CPU B (the same number twice: both on one CPU). -1: wherever the scheduler puts them.
  int callerCpu = -1;
  int serverCpu = -1;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (!flag.starts_with("--")) {
      options.mode = flag;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "door_bench: %s needs a value\n", flag.c_str());
      std::exit(2);
    }
    const std::string value = argv[++i];
    if (flag == "--door") {
      options.door = value;
    } else if (flag == "--work") {
      options.work = value;
    } else if (flag == "--runs") {
      options.runs = std::max(1, std::stoi(value));
    } else if (flag == "--seconds") {
      options.seconds = std::stod(value);
    } else if (flag == "--strace") {
      options.strace = value;
    } else if (flag == "--valgrind") {
      options.valgrind = value;
    } else if (flag == "--only") {
      options.only = value;
    } else if (flag == "--profiles") {
      options.profiles = std::filesystem::absolute(value).string();
    } else if (flag == "--cpus") {
      const size_t comma = value.find(',');
      if (comma == std::string::npos) {
        std::fprintf(stderr, "door_bench: --cpus needs A,B\n");
        std::exit(2);
      }
      options.callerCpu = std::stoi(value.substr(0, comma));
      options.serverCpu = std::stoi(value.substr(comma + 1));
    } else {
      std::fprintf(stderr, "door_bench: unknown flag %s\n", flag.c_str());
      std::exit(2);
    }
  }
  // The door is started after a change of directory.
  options.door = std::filesystem::absolute(options.door).string();
  options.work = std::filesystem::absolute(options.work).string();
  return options;
}

// --- The working directory of one door: configuration, drop file, player file.

enum class LinkKind { SocketPair, Tcp };

enum class Caller {
  HasTurns,    // no hands yet today: plays
  OutOfTurns,  // today's turns used up: is offered the make-up days
};

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A fresh directory for one door: 49 other players with all 31 days played, and the
// caller as the 50th record.
std::filesystem::path PrepareDoorDir(const std::filesystem::path& dir, LinkKind link,
                                     Caller caller) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path drop = dir / "DOOR32.SYS";
  WriteText(dir / "tavi.cfg", CrLfLines({"NO", "skipped", "skipped", "skipped", "skipped", "0",
                                         drop.string(), std::to_string(kTurnsPerDay)}));
  const std::string commType = link == LinkKind::Tcp ? "2" : "1";
  WriteText(drop, CrLfLines({commType, std::to_string(kDoorHandle), "38400", "BENCH BBS", "1",
                             kCallerName, kCallerName, "100", "60", "1", "1"}));
  door::SystemClock clock;
  const door::WallTime today = clock.Now();
  standings::PlayerFile file = bench::FullPlayerFile(standings::MonthCode(today), 49);
  std::string record = standings::NewRecord(door::LeftJustify(kCallerName, 20));
  if (caller == Caller::OutOfTurns) {
    record = standings::ReplaceDaySlot(record, today.day, std::to_string(kTurnsPerDay), " 300");
  }
  file.records.push_back(record);
  WriteText(dir / standings::kPlayerFileName, standings::FormatPlayerFile(file));
  return dir;
}

// --- One door process and the caller's end of its line.

// Keeps process `pid` (0: this one) on one CPU; a negative CPU leaves it free.
void PinToCpu(pid_t pid, int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(pid, sizeof set, &set) != 0) {
    std::fprintf(stderr, "door_bench: cannot keep %d on CPU %d: %s\n", static_cast<int>(pid), cpu,
                 std::strerror(errno));
    std::exit(2);
  }
}

class DoorRun {
 public:
  // Starts `argv` (the door, or a wrapper around it) in `dir` with the door's end of
  // the line as descriptor 50.
  DoorRun(const std::vector<std::string>& argv, const std::filesystem::path& dir, LinkKind link)
      : link_(link) {
    int doorFd = -1;
    if (link == LinkKind::SocketPair) {
      int fds[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) Fail("socketpair");
      fd_ = fds[0];
      doorFd = fds[1];
    } else {
      OpenTcp(fd_, doorFd);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, doorFd, kDoorHandle);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "door.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "TERM=", 5) != 0) env.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    startNs_ = NowNs();
    const int result = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(doorFd);
    if (result != 0) {
      errno = result;
      Fail("posix_spawn " + args[0]);
    }
  }
  ~DoorRun() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  pid_t Pid() const { return pid_; }
  int64_t StartNs() const { return startNs_; }
  const std::string& Stream() const { return stream_; }
  size_t Received() const { return stream_.size(); }

  // Sends a key as the caller's terminal does (Enter is CR NUL on telnet). Returns the
  // time just before the send. Anything the door sent meanwhile is read first.
  int64_t Send(const std::string& key) {
    ReadAvailable(0);
    std::string bytes = key;
    if (link_ == LinkKind::Tcp && key == "\r") bytes.push_back('\0');
    const int64_t at = NowNs();
    if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      Fail("send");
    return at;
  }

  // Reads until `done` finds the end of a screen in the bytes received from `from` on;
  // returns the arrival time of the chunk that completed it, and the screen's end (an
  // offset into Stream()) in `end`. Throws after `timeoutMs`.
  int64_t ReadUntil(size_t from, const std::function<size_t(std::string_view)>& done,
                    int timeoutMs = 10000, size_t* end = nullptr) {
    const int64_t deadline = NowNs() + int64_t{timeoutMs} * 1'000'000;
    for (;;) {
      const size_t found =
          stream_.size() >= from ? done(std::string_view(stream_).substr(from)) : std::string::npos;
      if (found != std::string::npos) {
        if (end != nullptr) *end = from + found;
        return lastNs_;
      }
      const int64_t left = (deadline - NowNs()) / 1'000'000;
      if (left <= 0) throw std::runtime_error("screen did not arrive: " + Tail(from));
      if (!ReadAvailable(static_cast<int>(left))) {
        throw std::runtime_error("the door closed the line: " + Tail(from));
      }
    }
  }

  // True once the door has ended (it is then reaped).
  bool Exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  // Reads what has arrived, waiting up to timeoutMs. False once the door closed the line.
  bool Pump(int timeoutMs) { return fd_ >= 0 && ReadAvailable(timeoutMs); }

  // Hangs up and waits for the door to end (it leaves through the return-to-BBS action).
  // Returns the wait status, with the child's resource use in `usage`.
  int HangUpAndWait(rusage* usage = nullptr, int timeoutMs = 10000) {
    close(fd_);
    fd_ = -1;
    return Wait(usage, timeoutMs);
  }
  // Waits for the door to end by itself, reading (and keeping) what it still sends.
  int Wait(rusage* usage = nullptr, int timeoutMs = 10000) {
    const int64_t deadline = NowNs() + int64_t{timeoutMs} * 1'000'000;
    int status = 0;
    rusage ignored{};
    for (;;) {
      const pid_t done = wait4(pid_, &status, WNOHANG, usage ? usage : &ignored);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (NowNs() > deadline) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, usage ? usage : &ignored);
        pid_ = -1;
        return status;
      }
      if (fd_ >= 0) {
        ReadAvailable(2);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

 private:
  [[noreturn]] static void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
  }

  std::string Tail(size_t from) const {
    std::string tail = stream_.size() > from ? stream_.substr(from) : "";
    if (tail.size() > 120) tail = tail.substr(tail.size() - 120);
    for (char& c : tail) {
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
    }
    return "..." + tail;
  }

  static void OpenTcp(int& callerFd, int& doorFd) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Fail("listen");
    }
    callerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(callerFd, IPPROTO_TCP, TCP_NODELAY, &on,
               sizeof on);  // a terminal sends keys at once
    if (connect(callerFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      Fail("connect");
    doorFd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (doorFd < 0) Fail("accept");
    close(listener);
  }

  // Waits up to timeoutMs for bytes and reads all that are there. False at end of file.
  bool ReadAvailable(int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) return true;
    char buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        lastNs_ = NowNs();
        AppendUntelnetted(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got == 0) return false;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
  }

  // A telnet door doubles byte 255; the screen's bytes are what the caller decodes.
  void AppendUntelnetted(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const bool iac = static_cast<unsigned char>(bytes[i]) == 255;
      if (link_ == LinkKind::Tcp && iac && !pendingIac_) {
        pendingIac_ = true;
        continue;
      }
      pendingIac_ = false;
      stream_.push_back(bytes[i]);
    }
  }

  LinkKind link_;
  int fd_ = -1;
  pid_t pid_ = -1;
  int64_t startNs_ = 0;
  int64_t lastNs_ = 0;
  bool pendingIac_ = false;
  std::string stream_;
};

// --- What each screen ends with.

// The offset just past the end of a screen in the bytes received since its key, or npos
// while it has not fully arrived.
using Done = std::function<size_t(std::string_view)>;

// True when `rest` holds nothing but the status tick's pieces: each a cursor move to row
// 24, a colour and text (a tick held during a screen goes out right after it).
bool OnlyTickPieces(std::string_view rest) {
  size_t at = 0;
  while (at < rest.size()) {
    if (!rest.substr(at).starts_with("\x1b[24;")) return false;
    const size_t cursorEnd = rest.find('H', at);
    if (cursorEnd == std::string_view::npos) return false;
    if (!rest.substr(cursorEnd + 1).starts_with("\x1b[")) return false;
    const size_t colourEnd = rest.find('m', cursorEnd + 1);
    if (colourEnd == std::string_view::npos) return false;
    const size_t next = rest.find('\x1b', colourEnd + 1);
    at = next == std::string_view::npos ? rest.size() : next;
  }
  return true;
}

// The screen ends with `marker`, perhaps followed by a held status tick.
Done EndsWith(std::string marker) {
  return [marker](std::string_view bytes) -> size_t {
    const size_t at = bytes.rfind(marker);
    if (at == std::string_view::npos) return std::string::npos;
    const size_t end = at + marker.size();
    return OnlyTickPieces(bytes.substr(end)) ? end : std::string::npos;
  };
}

const std::string kYellowOnBlack = "\x1b[1;33;40m";
// The command loop's first print (two blanks at row 13, column 18) before its key wait.
const Done kCommandPrompt = EndsWith("\x1b[13;18H" + kYellowOnBlack + "  ");
const Done kSwitchPrompt = EndsWith("SWITCH WITH? ");
const Done kTitle = EndsWith("PRESS ANY KEY");
const Done kScoreboardPrompt =
    EndsWith("PRESS <X> TO SEE SCORES FOR A DIFFERENT DAY, OR ANY OTHER KEY TO EXIT");
const Done kDayQuestion = EndsWith("Which Day of the Month? ");
const Done kAnotherHand = EndsWith(" ANOTHER HAND?         ");
const Done kMakeUpQuestion = EndsWith("<Y/n>");
const Done kCalendar = EndsWith("You may also play ahead up to three days.");
// The bottom border of an instruction page (code page 437 corners and double lines).
const Done kInstructionPage = EndsWith("\xC8" + std::string(78, '\xCD') + "\xBC");
// The hand score, the last thing printed after a card is switched in or discarded.
const Done kHandScore = [](std::string_view bytes) -> size_t {
  const std::string prefix = "\x1b[15;23H" + kYellowOnBlack;
  const size_t at = bytes.rfind(prefix);
  if (at == std::string_view::npos) return std::string::npos;
  size_t end = at + prefix.size();
  while (end < bytes.size() &&
         (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '-')) {
    ++end;
  }
  const bool digits = end > at + prefix.size() && bytes[end - 1] != '-';
  return digits && OnlyTickPieces(bytes.substr(end)) ? end : std::string::npos;
};
const Done kAnyByte = [](std::string_view bytes) -> size_t {
  return bytes.empty() ? std::string::npos : bytes.size();
};

// One step of a scripted call: the key, and what the screen it brings ends with.
struct Step {
  std::string name;  // empty: not reported
  std::string key;
  Done done;
};

// The caller's key for switching the drawn card in, from A to J in turn.
std::string SwitchKey(int draw) {
  return std::string(1, static_cast<char>('A' + draw % 10));
}

std::vector<std::string> DoorArgv(const Options& options, const std::filesystem::path& dir) {
  return {options.door, (dir / "tavi.cfg").string()};
}

void PrintJson(const std::string& kind,
               const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string line = "{\"kind\":\"" + kind + "\"";
  for (const auto& [name, value] : fields) line += ",\"" + name + "\":" + value;
  std::printf("%s}\n", line.c_str());
  std::fflush(stdout);
}

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// --- startup

long VmHwmKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string SelfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The shared libraries a process has mapped (file names), from /proc/<pid>/maps.
std::set<std::string> MappedLibraries(pid_t pid) {
  std::set<std::string> libraries;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string name = std::filesystem::path(line.substr(slash)).filename().string();
    if (name.find(".so") != std::string::npos) libraries.insert(name);
  }
  return libraries;
}

std::string Joined(const std::set<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

void RunStartup(const Options& options) {
  const std::filesystem::path dir =
      PrepareDoorDir(options.work + "/startup", LinkKind::SocketPair, Caller::HasTurns);
  const std::string floorProgram =
      (std::filesystem::path(SelfPath()).parent_path() / "startup_floor").string();
  std::vector<double> doorMs, floorMs, floorRssKb;
  std::set<std::string> doorLibraries, floorLibraries;
  for (int run = 0; run < options.runs; ++run) {
    {
      DoorRun door(DoorArgv(options, dir), dir, LinkKind::SocketPair);
      const int64_t last = door.ReadUntil(0, kTitle);
      doorMs.push_back(static_cast<double>(last - door.StartNs()) / 1e6);
      doorLibraries = MappedLibraries(door.Pid());
      door.HangUpAndWait();
    }
    {
      DoorRun floor({floorProgram, std::to_string(kDoorHandle)}, dir, LinkKind::SocketPair);
      const int64_t first = floor.ReadUntil(0, kAnyByte);
      floorMs.push_back(static_cast<double>(first - floor.StartNs()) / 1e6);
      floorRssKb.push_back(static_cast<double>(VmHwmKb(floor.Pid())));
      floorLibraries = MappedLibraries(floor.Pid());
      floor.HangUpAndWait();
    }
  }
  // The floor is fair when it has the door's libraries at the title, no more, no fewer.
  std::set<std::string> onlyDoor, onlyFloor;
  std::set_difference(doorLibraries.begin(), doorLibraries.end(), floorLibraries.begin(),
                      floorLibraries.end(), std::inserter(onlyDoor, onlyDoor.end()));
  std::set_difference(floorLibraries.begin(), floorLibraries.end(), doorLibraries.begin(),
                      doorLibraries.end(), std::inserter(onlyFloor, onlyFloor.end()));
  PrintJson("startup",
            {{"runs", std::to_string(options.runs)},
             {"title_ms_median", Number(Median(doorMs))},
             {"title_ms_max", Number(*std::max_element(doorMs.begin(), doorMs.end()))},
             {"floor_ms_median", Number(Median(floorMs))},
             {"floor_rss_kb", Number(Median(floorRssKb))},
             {"door_libraries", Quoted(Joined(doorLibraries))},
             // A call from a board has no console: no curses library may be mapped.
             {"curses_mapped", std::any_of(doorLibraries.begin(), doorLibraries.end(),
                                           [](const std::string& library) {
                                             return library.starts_with("libncurses") ||
                                                    library.starts_with("libtinfo");
                                           })
                                   ? "true"
                                   : "false"},
             {"same_libraries", onlyDoor.empty() && onlyFloor.empty() ? "true" : "false"},
             {"only_door", Quoted(Joined(onlyDoor))},
             {"only_floor", Quoted(Joined(onlyFloor))}});
}

// --- response

// CPU time of a process so far (all its threads), from the scheduler's accounting.
int64_t CpuNs(pid_t pid) {
  int64_t total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    int64_t onCpu = 0;
    if (schedstat >> onCpu) total += onCpu;
  }
  return total;
}

// How an echo floor is measured.
struct EchoSetup {
  size_t replyBytes = 1;  // the answer's bytes, in one write (1: a plain echo)
  int serverCpu = -1;     // the CPU the server is kept on (-1: anywhere)
  // After each round trip the same pause and the same reading of the server's CPU time
  // as after each of the door's paced updates; otherwise back to back.
  bool paced = true;
  // The server waits as the door does: one poll() on the socket (POLLIN|POLLRDHUP) and a
  // signalfd, a non-blocking read, a send: the three system calls of a key. Otherwise
  // a blocking read and a write, two calls.
  bool threeCalls = false;
};

// The round trip through a trivial echo server process on TCP loopback: one byte there,
// setup.replyBytes back. The server's CPU time per paced round trip goes to serverCpuMs.
std::vector<double> EchoRoundTrips(int samples, const EchoSetup& setup,
                                   std::vector<double>* serverCpuMs = nullptr) {
  int callerFd = -1;
  int serverFd = -1;
  {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    callerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(callerFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(callerFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    serverFd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  const pid_t server = fork();
  if (server == 0) {
    PinToCpu(0, setup.serverCpu);
    close(callerFd);
    const std::string reply(setup.replyBytes, 'x');
    if (setup.threeCalls) {
      sigset_t hangups;
      sigemptyset(&hangups);
      sigaddset(&hangups, SIGHUP);
      sigprocmask(SIG_BLOCK, &hangups, nullptr);
      const int signals = signalfd(-1, &hangups, SFD_NONBLOCK | SFD_CLOEXEC);
      fcntl(serverFd, F_SETFL, fcntl(serverFd, F_GETFL) | O_NONBLOCK);
      char bytes[4096];
      for (;;) {
        pollfd fds[2] = {{serverFd, static_cast<short>(POLLIN | POLLRDHUP), 0},
                         {signals, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        const ssize_t got = read(serverFd, bytes, sizeof bytes);
        if (got == 0) break;
        if (got < 0) continue;
        if (send(serverFd, reply.data(), reply.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(reply.size()))
          break;
      }
      _exit(0);
    }
    char byte;
    while (read(serverFd, &byte, 1) == 1) {
      if (write(serverFd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    }
    _exit(0);
  }
  close(serverFd);
  std::vector<double> roundTrips;
  for (int i = 0; i < samples + 20; ++i) {
    const char byte = 'x';
    const int64_t cpuBefore = setup.paced ? CpuNs(server) : 0;
    const int64_t before = NowNs();
    if (send(callerFd, &byte, 1, MSG_NOSIGNAL) != 1) break;
    size_t got = 0;
    char back[65536];
    while (got < setup.replyBytes) {
      pollfd entry{callerFd, POLLIN, 0};
      poll(&entry, 1, 5000);
      const ssize_t n = recv(callerFd, back, sizeof back, MSG_DONTWAIT);
      if (n > 0) got += static_cast<size_t>(n);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    if (got < setup.replyBytes) break;
    if (i >= 20) roundTrips.push_back(static_cast<double>(NowNs() - before) / 1e6);
    // The same pause and the same reading of the server's CPU time as after each of
    // the door's updates, so the floor is measured at the door's pace.
    if (setup.paced) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int64_t cpuAfter = CpuNs(server);
      if (i >= 20 && serverCpuMs != nullptr) {
        serverCpuMs->push_back(static_cast<double>(cpuAfter - cpuBefore) / 1e6);
      }
    }
  }
  close(callerFd);
  waitpid(server, nullptr, 0);
  return roundTrips;
}

// The samples of one door's hand: per update (draw, switch, redraw) the times from key to
// last byte, the bytes, and (paced only) the door's CPU time.
struct HandSamples {
  std::map<std::string, std::vector<double>> ms;
  std::map<std::string, std::vector<double>> bytes;
  std::map<std::string, std::vector<double>> cpuMs;
};

// Plays fourteen draws of one hand on a fresh door, each draw followed by a switch and a
// redraw. Paced: after each update a pause of 200 us (the door is back in its wait) and a
// reading of the door's CPU time, as a caller's next key comes later; otherwise the next
// key goes as soon as the update has arrived, as the echo's back-to-back round trips do.
// False when the run had to be dropped.
bool PlayMeasuredHand(const Options& options, int run, bool paced, HandSamples& out) {
  const std::filesystem::path dir =
      PrepareDoorDir(options.work + "/response", LinkKind::Tcp, Caller::HasTurns);
  HandSamples samples;
  try {
    DoorRun door(DoorArgv(options, dir), dir, LinkKind::Tcp);
    PinToCpu(door.Pid(), options.serverCpu);
    door.ReadUntil(0, kTitle);
    size_t from = door.Received();
    door.Send("\r");
    door.ReadUntil(from, kCommandPrompt);
    // Fourteen draws of the fifteen: the last one would end the hand.
    for (int draw = 0; draw < 14; ++draw) {
      const auto measure = [&](const std::string& name, const std::string& key, const Done& done) {
        const size_t start = door.Received();
        const int64_t cpuBefore = paced ? CpuNs(door.Pid()) : 0;
        const int64_t sent = door.Send(key);
        const int64_t last = door.ReadUntil(start, done);
        samples.ms[name].push_back(static_cast<double>(last - sent) / 1e6);
        if (paced) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          samples.cpuMs[name].push_back(static_cast<double>(CpuNs(door.Pid()) - cpuBefore) / 1e6);
        }
        samples.bytes[name].push_back(static_cast<double>(door.Received() - start));
      };
      measure("draw", "\r", kSwitchPrompt);
      measure("switch", SwitchKey(draw), kHandScore);
      measure("redraw", "R", kCommandPrompt);
    }
    door.HangUpAndWait();
  } catch (const std::exception& error) {
    // A perfect rack starts the bonus round, which this script does not play.
    std::fprintf(stderr, "door_bench response: run %d dropped: %s\n", run, error.what());
    return false;
  }
  out = std::move(samples);
  return true;
}

std::string Placement(const Options& options) {
  if (options.callerCpu < 0 || options.serverCpu < 0) return "free";
  return options.callerCpu == options.serverCpu ? "one CPU" : "two CPUs";
}

void RunResponse(const Options& options) {
  // Every time in microseconds: the ratios are of a few tens of them.
  const auto us = [](double ms) { return ms * 1000; };
  std::map<std::string, std::vector<double>> all;         // every paced sample
  std::map<std::string, std::vector<double>> runMedians;  // one median per door run
  std::map<std::string, std::vector<double>> backToBackMedians;
  std::map<std::string, std::vector<double>> allBytes;    // the update's bytes, per run
  std::map<std::string, std::vector<double>> cpuMedians;  // the door's CPU per update
  std::vector<double> echoMedians;                        // at the door's pace
  std::vector<double> echoCpuMedians;                     // the echo server's CPU per round trip
  std::vector<double> backToBackEchoMedians;
  std::vector<double> threeCallEchoMedians;  // an echo waiting as the door does
  std::vector<double> backToBackThreeCallEchoMedians;
  std::map<std::string, std::vector<double>> sizedEchoMedians;  // echoes of the update's size
  // Back to back, the three-call echo answering with as many bytes as the update has.
  std::map<std::string, std::vector<double>> backToBackSizedThreeCallEchoMedians;
  int completed = 0;
  for (int run = 0; completed < options.runs && run < options.runs * 3; ++run) {
    std::vector<double> echoCpu;
    EchoSetup echo{.serverCpu = options.serverCpu};
    echoMedians.push_back(Median(EchoRoundTrips(200, echo, &echoCpu)));
    echoCpuMedians.push_back(Median(echoCpu));
    EchoSetup threeCallEcho{.serverCpu = options.serverCpu, .threeCalls = true};
    threeCallEchoMedians.push_back(Median(EchoRoundTrips(200, threeCallEcho)));
    EchoSetup backToBackEcho{.serverCpu = options.serverCpu, .paced = false};
    backToBackEchoMedians.push_back(Median(EchoRoundTrips(200, backToBackEcho)));
    backToBackEcho.threeCalls = true;
    backToBackThreeCallEchoMedians.push_back(Median(EchoRoundTrips(200, backToBackEcho)));
    HandSamples paced;
    HandSamples backToBack;
    if (!PlayMeasuredHand(options, run, true, paced) ||
        !PlayMeasuredHand(options, run, false, backToBack)) {
      continue;
    }
    ++completed;
    for (auto& [name, values] : paced.ms) {
      runMedians[name].push_back(Median(values));
      backToBackMedians[name].push_back(Median(backToBack.ms[name]));
      all[name].insert(all[name].end(), values.begin(), values.end());
      const auto bytes = static_cast<size_t>(Median(paced.bytes[name]));
      sizedEchoMedians[name].push_back(Median(
          EchoRoundTrips(200, EchoSetup{.replyBytes = bytes, .serverCpu = options.serverCpu})));
      backToBackSizedThreeCallEchoMedians[name].push_back(
          Median(EchoRoundTrips(200, EchoSetup{.replyBytes = bytes,
                                               .serverCpu = options.serverCpu,
                                               .paced = false,
                                               .threeCalls = true})));
      allBytes[name].push_back(static_cast<double>(bytes));
      cpuMedians[name].push_back(Median(paced.cpuMs[name]));
    }
  }
  for (const auto& [name, medians] : runMedians) {
    PrintJson("response",
              {{"screen", Quoted(name)},
               {"placement", Quoted(Placement(options))},
               {"runs", std::to_string(medians.size())},
               {"bytes", Number(Median(allBytes[name]))},
               {"median_us", Number(us(Median(medians)))},
               {"p90_us", Number(us(Percentile(all[name], 0.9)))},
               {"max_us", Number(us(Percentile(all[name], 1.0)))},
               {"echo_median_us", Number(us(Median(echoMedians)))},
               {"sized_echo_median_us", Number(us(Median(sizedEchoMedians[name])))},
               {"back_to_back_median_us", Number(us(Median(backToBackMedians[name])))},
               {"back_to_back_echo_median_us", Number(us(Median(backToBackEchoMedians)))},
               {"three_call_echo_median_us", Number(us(Median(threeCallEchoMedians)))},
               {"back_to_back_three_call_echo_median_us",
                Number(us(Median(backToBackThreeCallEchoMedians)))},
               {"back_to_back_sized_three_call_echo_median_us",
                Number(us(Median(backToBackSizedThreeCallEchoMedians[name])))},
               {"door_cpu_us", Number(us(Median(cpuMedians[name])))},
               {"echo_cpu_us", Number(us(Median(echoCpuMedians)))}});
  }
}

// --- screens (under strace)

struct Syscall {
  std::string name;  // read, write, sendto, poll, ...
  int fd = -1;       // the first argument when it is a number
  long result = 0;
  std::string bytes;  // the first string argument, decoded
};

// One line of an `strace -f -xx` log: "<pid> name(fd, "\x1b\x5b...", ...) = result".
// Unfinished and resumed calls, and signals, give false.
bool ParseStraceLine(const std::string& line, Syscall& call) {
  size_t at = 0;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t nameStart = at;
  while (at < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
    ++at;
  if (at == nameStart || at >= line.size() || line[at] != '(') return false;
  call = Syscall{};
  call.name = line.substr(nameStart, at - nameStart);
  ++at;
  const size_t fdStart = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at > fdStart) call.fd = std::stoi(line.substr(fdStart, at - fdStart));
  if (line.compare(at, 3, ", \"") == 0) {
    for (at += 3; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 3 < line.size() && line[at + 1] == 'x') {
        call.bytes.push_back(static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
        at += 3;
      } else if (line[at] == '\\' && at + 1 < line.size()) {
        call.bytes.push_back(line[++at]);
      } else {
        call.bytes.push_back(line[at]);
      }
    }
  }
  // With -xx every byte of a string is escaped, so " = " can only be the result's.
  const size_t equals = line.rfind(" = ");
  if (equals == std::string::npos || equals < at) return false;
  call.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
  return true;
}

std::vector<Syscall> ParseStrace(const std::filesystem::path& log) {
  std::vector<Syscall> calls;
  std::ifstream in(log);
  Syscall call;
  for (std::string line; std::getline(in, line);) {
    if (ParseStraceLine(line, call)) calls.push_back(call);
  }
  return calls;
}

bool IsLinkWrite(const Syscall& call) {
  return (call.name == "write" || call.name == "sendto" || call.name == "send") &&
         call.fd == kDoorHandle;
}

struct ScreenCount {
  std::vector<double> bytes, writes, tickWrites, otherCalls;
  // Every system call of the step: the read that took its key, its writes and the rest.
  std::vector<double> keyCalls;
};

// One scripted call under strace. Per named step: the bytes of its screen as the caller
// got them (up to the bytes it ends with, status-tick writes apart), the door's write()
// calls to the caller (tick-only writes apart) and its other system calls, counted from
// the door's read of the step's key to its read of the next key.
void ScreensOfOneCall(const Options& options, const std::filesystem::path& dir,
                      const std::vector<Step>& steps, std::map<std::string, ScreenCount>& counts) {
  const std::filesystem::path log = dir / "strace.log";
  std::vector<std::string> argv = {options.strace, "-f", "-qq",         "-xx", "-s",
                                   "65536",        "-e", "signal=none", "-o",  log.string()};
  const std::vector<std::string> door = DoorArgv(options, dir);
  argv.insert(argv.end(), door.begin(), door.end());

  std::vector<size_t> screenBytes;
  {
    DoorRun run(argv, dir, LinkKind::SocketPair);
    size_t from = 0;
    for (const Step& step : steps) {
      if (!step.key.empty()) run.Send(step.key);
      size_t end = 0;
      run.ReadUntil(from, step.done, 20000, &end);
      screenBytes.push_back(end - from);
      from = run.Received();
    }
    run.HangUpAndWait(nullptr, 20000);
  }

  const std::vector<Syscall> calls = ParseStrace(log);
  const size_t n = steps.size();
  std::vector<double> writes(n), ticks(n), tickBytes(n), others(n);
  size_t segment = 0;  // the first step has no key: its segment starts at the exec
  for (const Syscall& call : calls) {
    if (call.name == "read" && call.fd == kDoorHandle && call.result > 0) {
      ++segment;
      continue;
    }
    if (segment >= n) break;
    if (IsLinkWrite(call)) {
      if (OnlyTickPieces(call.bytes)) {
        ++ticks[segment];
        tickBytes[segment] += static_cast<double>(std::max(0L, call.result));
      } else {
        ++writes[segment];
      }
    } else {
      ++others[segment];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (steps[i].name.empty()) continue;
    ScreenCount& count = counts[steps[i].name];
    count.bytes.push_back(static_cast<double>(screenBytes[i]) - tickBytes[i]);
    count.writes.push_back(writes[i]);
    count.tickWrites.push_back(ticks[i]);
    count.otherCalls.push_back(others[i]);
    const double keyRead = steps[i].key.empty() ? 0 : 1;
    count.keyCalls.push_back(keyRead + writes[i] + ticks[i] + others[i]);
  }
}

void RunScreens(const Options& options) {
  std::map<std::string, ScreenCount> counts;
  const std::vector<Step> playing = {
      {"title", "", kTitle},
      {"play screen (after the start tune)", "\r", kCommandPrompt},
      {"draw", "\r", kSwitchPrompt},
      {"switch", "A", kHandScore},
      {"redraw", "R", kCommandPrompt},
      {"instructions page 1", "I", kInstructionPage},
      {"instructions page 2", "\r", kInstructionPage},
      {"", "\r", kCommandPrompt},
      {"scoreboard page", "S", kScoreboardPrompt},
      {"", "X", kDayQuestion},
  };
  const std::vector<Step> outOfTurns = {
      {"", "", kTitle},
      {"make-up question", "\r", kMakeUpQuestion},
      {"calendar", "Y", kCalendar},
  };
  for (int run = 0; run < options.runs; ++run) {
    ScreensOfOneCall(
        options, PrepareDoorDir(options.work + "/screens", LinkKind::SocketPair, Caller::HasTurns),
        playing, counts);
    ScreensOfOneCall(
        options,
        PrepareDoorDir(options.work + "/screens-b", LinkKind::SocketPair, Caller::OutOfTurns),
        outOfTurns, counts);
  }
  for (const auto& [name, count] : counts) {
    PrintJson("screen", {{"screen", Quoted(name)},
                         {"runs", std::to_string(count.bytes.size())},
                         {"bytes", Number(Median(count.bytes))},
                         {"writes", Number(Median(count.writes))},
                         {"tick_writes_max", Number(*std::max_element(count.tickWrites.begin(),
                                                                      count.tickWrites.end()))},
                         {"other_syscalls", Number(Median(count.otherCalls))},
                         {"syscalls_per_key", Number(Median(count.keyCalls))}});
  }
}

// --- instructions (under callgrind)

// One interval of a call counted by callgrind: from one entry into the door's wait to the
// next. The interval of a key starts with the wait that returned with it, so it holds the
// read, everything the key does, the send of its update and the way back into the wait.
struct CountedInterval {
  uint64_t instructions = 0;
  bool readsKey = false;  // the wait returned with bytes from the line
  bool tick = false;      // a status tick ran in it
};

struct CountedCall {
  uint64_t total = 0;  // every instruction of the process in user space
  std::vector<CountedInterval> intervals;
};

// The instructions of one callgrind output file ("summary:" line), and whether it names
// the given functions.
CountedInterval ReadCallgrindPart(const std::filesystem::path& path) {
  std::ifstream in(path);
  CountedInterval part;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("summary: ")) part.instructions = std::stoull(line.substr(9));
    if (line.find("FdLink::OnPollEvents") != std::string::npos) part.readsKey = true;
    if (line.find("ServiceStatusTick") != std::string::npos) part.tick = true;
  }
  return part;
}

// Runs one scripted call of the real door under callgrind, over TCP loopback as a telnet
// line (as the response benchmark does), with a count dumped at every entry into the
// door's wait. Every step is sent once the screen before it has fully arrived; the call
// ends with the caller hanging up.
CountedCall CountCall(const Options& options, const std::vector<Step>& steps,
                      const std::string& name) {
  const std::filesystem::path dir =
      PrepareDoorDir(options.work + "/instructions", LinkKind::Tcp, Caller::HasTurns);
  const std::filesystem::path out = dir / "callgrind.out";
  std::vector<std::string> argv = {options.valgrind, "--tool=callgrind", "--quiet",
                                   "--callgrind-out-file=" + out.string()};
  if (options.profiles.empty()) argv.emplace_back("--dump-before=door::PollWaiter::Wait*");
  const std::vector<std::string> door = DoorArgv(options, dir);
  argv.insert(argv.end(), door.begin(), door.end());
  {
    DoorRun run(argv, dir, LinkKind::Tcp);
    size_t from = 0;
    for (const Step& step : steps) {
      if (!step.key.empty()) run.Send(step.key);
      run.ReadUntil(from, step.done, 120000);
      from = run.Received();
    }
    const int status = run.HangUpAndWait(nullptr, 120000);
    if (!WIFEXITED(status)) throw std::runtime_error("the door under callgrind did not exit");
  }
  // The parts in order: callgrind.out.1, .2, ... and the rest of the call in callgrind.out.
  CountedCall call;
  for (int part = 1;; ++part) {
    const std::filesystem::path path = out.string() + "." + std::to_string(part);
    if (!std::filesystem::exists(path)) break;
    call.intervals.push_back(ReadCallgrindPart(path));
  }
  call.intervals.push_back(ReadCallgrindPart(out));
  for (const CountedInterval& interval : call.intervals) call.total += interval.instructions;
  if (!options.profiles.empty()) {
    std::filesystem::create_directories(options.profiles);
    std::filesystem::copy_file(out, options.profiles + "/" + name + ".callgrind",
                               std::filesystem::copy_options::overwrite_existing);
  }
  return call;
}

// The instructions of each key of `keys` (the names of the steps with a key, in order):
// the interval that read it and any after it up to the next key, status ticks apart.
// Empty when the intervals cannot be matched to the keys (a key read in two parts).
std::vector<uint64_t> PerKeyInstructions(const CountedCall& call, size_t keys) {
  std::vector<uint64_t> perKey;
  for (const CountedInterval& interval : call.intervals) {
    if (interval.readsKey) {
      perKey.push_back(interval.instructions);
    } else if (!perKey.empty() && !interval.tick) {
      perKey.back() += interval.instructions;
    }
  }
  // The last interval read the hang-up.
  if (perKey.size() != keys + 1) return {};
  perKey.pop_back();
  return perKey;
}

void RunInstructions(const Options& options) {
  // Twelve draws of the fourteen a hand allows without ending it.
  constexpr int kMoreKeys = 12;
  const std::vector<Step> base = {{"", "", kTitle}, {"", "\r", kCommandPrompt}};
  struct Kind {
    std::string name;           // what one added unit is
    std::vector<Step> oneUnit;  // the steps of one unit; the names are the keys'
  };
  const std::vector<Kind> kinds = {
      {"draw and discard", {{"draw", "\r", kSwitchPrompt}, {"discard", "\r", kHandScore}}},
      {"draw and switch", {{"draw", "\r", kSwitchPrompt}, {"switch", "A", kHandScore}}},
      {"redraw", {{"redraw", "R", kCommandPrompt}}},
  };
  for (const Kind& kind : kinds) {
    if (!options.only.empty() && kind.name != options.only) continue;
    std::vector<double> perUnit;                        // by difference, one per run
    std::vector<double> startToTitle;                   // exec to the title's key wait, one per run
    std::map<std::string, std::vector<double>> keys;    // each key's own count, every run
    std::map<std::string, std::vector<double>> firsts;  // its first in a call (builds once)
    for (int run = 0; run < options.runs; ++run) {
      std::vector<Step> longer = base;
      for (int unit = 0; unit < kMoreKeys; ++unit) {
        for (Step step : kind.oneUnit) {
          if (step.key == "A") step.key = SwitchKey(unit);
          longer.push_back(step);
        }
      }
      try {
        const CountedCall shortCall = CountCall(options, base, kind.name + "-base");
        const CountedCall longCall = CountCall(options, longer, kind.name + "-more");
        perUnit.push_back(
            (static_cast<double>(longCall.total) - static_cast<double>(shortCall.total)) /
            kMoreKeys);
        // The first interval ends at the first entry into the wait: the title's key wait,
        // the title sent.
        if (options.profiles.empty() && !shortCall.intervals.empty()) {
          startToTitle.push_back(static_cast<double>(shortCall.intervals.front().instructions));
        }
        std::vector<std::string> names;
        for (const Step& step : longer) {
          if (!step.key.empty()) names.push_back(step.name);
        }
        const std::vector<uint64_t> counts = PerKeyInstructions(longCall, names.size());
        std::map<std::string, bool> seen;
        for (size_t i = 0; i < counts.size(); ++i) {
          if (names[i].empty()) continue;
          (seen[names[i]] ? keys : firsts)[names[i]].push_back(static_cast<double>(counts[i]));
          seen[names[i]] = true;
        }
        if (counts.empty() && options.profiles.empty()) {
          std::fprintf(stderr, "door_bench instructions: %s: the keys' parts did not match\n",
                       kind.name.c_str());
        }
      } catch (const std::exception& error) {
        // A perfect rack starts the bonus round, which this script does not play.
        std::fprintf(stderr, "door_bench instructions: %s run %d dropped: %s\n", kind.name.c_str(),
                     run, error.what());
      }
    }
    if (perUnit.empty()) continue;
    std::vector<std::pair<std::string, std::string>> fields = {
        {"unit", Quoted(kind.name)},
        {"runs", std::to_string(perUnit.size())},
        {"keys_added", std::to_string(kMoreKeys * kind.oneUnit.size())},
        {"per_unit_median", Number(Median(perUnit))},
        {"per_unit_min", Number(*std::min_element(perUnit.begin(), perUnit.end()))},
        {"per_unit_max", Number(*std::max_element(perUnit.begin(), perUnit.end()))}};
    if (!startToTitle.empty()) {
      fields.emplace_back("start_to_title_median", Number(Median(startToTitle)));
      fields.emplace_back("start_to_title_max",
                          Number(*std::max_element(startToTitle.begin(), startToTitle.end())));
    }
    // Each key after its first in the call (the first also builds what later ones reuse).
    for (const auto& [name, values] : keys) {
      fields.emplace_back(name + "_median", Number(Median(values)));
      fields.emplace_back(name + "_max", Number(*std::max_element(values.begin(), values.end())));
      fields.emplace_back(name + "_first", Number(Median(firsts[name])));
    }
    PrintJson("instructions", fields);
  }
}

// --- rss

void RunRss(const Options& options) {
  std::vector<double> peaks;
  for (int run = 0; run < options.runs; ++run) {
    const std::filesystem::path dir =
        PrepareDoorDir(options.work + "/rss", LinkKind::SocketPair, Caller::HasTurns);
    DoorRun door(DoorArgv(options, dir), dir, LinkKind::SocketPair);
    long peak = 0;
    const auto step = [&](const std::string& key, const Done& done, int timeoutMs = 10000) {
      const size_t from = door.Received();
      door.Send(key);
      door.ReadUntil(from, done, timeoutMs);
      peak = std::max(peak, VmHwmKb(door.Pid()));
    };
    door.ReadUntil(0, kTitle);
    step("\r", kCommandPrompt);
    for (int draw = 1; draw <= 15; ++draw) {
      step("\r", kSwitchPrompt);
      // The fifteenth discard ends the hand: final score, a pause, the hand recorded.
      step("\r", draw < 15 ? kHandScore : kAnotherHand);
    }
    step("N", kScoreboardPrompt);
    for (int page = 2; page <= 5; ++page) step("\r", kScoreboardPrompt);
    door.Send("\r");  // the last page: the farewell, then the door ends
    const int64_t deadline = NowNs() + 20'000'000'000;
    while (!door.Exited() && NowNs() < deadline) {
      peak = std::max(peak, VmHwmKb(door.Pid()));  // read last just before the end
      door.Pump(2);
    }
    peaks.push_back(static_cast<double>(peak));
  }
  PrintJson("rss", {{"runs", std::to_string(options.runs)},
                    {"peak_kb_median", Number(Median(peaks))},
                    {"peak_kb_max", Number(*std::max_element(peaks.begin(), peaks.end()))}});
}

// --- idle

void RunIdle(const Options& options) {
  struct Waiting {
    std::string where;
    std::vector<Step> steps;
  };
  const Step toPlay{"", "\r", kCommandPrompt};
  const std::vector<Waiting> waits = {
      {"command prompt", {toPlay}},
      {"scoreboard", {toPlay, {"", "S", kScoreboardPrompt}}},
      {"line input", {toPlay, {"", "S", kScoreboardPrompt}, {"", "X", kDayQuestion}}},
  };
  std::vector<std::unique_ptr<DoorRun>> doors;
  std::vector<std::string> where;
  for (int copy = 0; copy < options.runs; ++copy) {
    for (const Waiting& wait : waits) {
      const std::filesystem::path dir =
          PrepareDoorDir(options.work + "/idle-" + std::to_string(doors.size()),
                         LinkKind::SocketPair, Caller::HasTurns);
      auto door = std::make_unique<DoorRun>(DoorArgv(options, dir), dir, LinkKind::SocketPair);
      door->ReadUntil(0, kTitle);
      for (const Step& step : wait.steps) {
        const size_t from = door->Received();
        door->Send(step.key);
        door->ReadUntil(from, step.done);
      }
      doors.push_back(std::move(door));
      where.push_back(wait.where);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last screens settle
  std::vector<int64_t> before;
  for (const auto& door : doors) before.push_back(CpuNs(door->Pid()));
  const int64_t wallBefore = NowNs();
  // The caller types nothing; the door's status-tick output is read and kept meanwhile.
  while (NowNs() - wallBefore < static_cast<int64_t>(options.seconds * 1e9)) {
    for (const auto& door : doors) door->Pump(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double wallNs = static_cast<double>(NowNs() - wallBefore);
  std::map<std::string, std::vector<double>> percents;
  for (size_t i = 0; i < doors.size(); ++i) {
    const double cpuNs = static_cast<double>(CpuNs(doors[i]->Pid()) - before[i]);
    percents[where[i]].push_back(100.0 * cpuNs / wallNs);
  }
  for (const auto& [name, values] : percents) {
    PrintJson("idle",
              {{"wait", Quoted(name)},
               {"doors", std::to_string(values.size())},
               {"seconds", Number(wallNs / 1e9)},
               {"cpu_percent_median", Number(Median(values))},
               {"cpu_percent_max", Number(*std::max_element(values.begin(), values.end()))}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  PinToCpu(0, options.callerCpu);
  signal(SIGPIPE, SIG_IGN);
  const std::map<std::string, std::function<void(const Options&)>> modes = {
      {"startup", RunStartup}, {"response", RunResponse}, {"screens", RunScreens},
      {"rss", RunRss},         {"idle", RunIdle},         {"instructions", RunInstructions},
  };
  const auto mode = modes.find(options.mode);
  if (mode == modes.end()) {
    std::fprintf(stderr,
                 "usage: door_bench startup|response|screens|rss|idle|instructions [--door PATH]"
                 " [--work DIR] [--runs N] [--seconds S] [--strace PATH] [--cpus A,B]"
                 " [--valgrind PATH] [--only UNIT] [--profiles DIR]\n");
    return 2;
  }
  try {
    mode->second(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "door_bench %s: %s\n", options.mode.c_str(), error.what());
    return 1;
  }
  return 0;
}
