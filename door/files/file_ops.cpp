// Shared data files: open-file-description locks on a companion file, atomic whole-file
// replacement, single-write appends.
#include "door/files/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "door/core/error_numbers.h"
#include "door/core/line_splitter.h"
#include "door/core/util.h"
#include "door/files/crash_point.h"
#include "door/files/data_file.h"
#include "door/files/durable_io.h"

namespace door {
namespace {

constexpr int kFirstBackOffMs = 1;
constexpr int kLongestBackOffMs = 20;
constexpr mode_t kNewFileMode = 0666;  // less the umask

// The monotonic timer in milliseconds (steady_clock is CLOCK_MONOTONIC, the timer the lock
// wait's interrupt runs on too): what the lock waits' deadlines are counted in.
int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1'000'000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// Opens a new temporary file beside `path`: "<name>.tmp.<pid>.<n>", never an existing one.
int CreateTemporary(const std::string& path, mode_t mode, std::string& tempPath) {
  // The number starts from the monotonic timer so no counter needs to be kept between
  // calls; O_EXCL settles the rare clash and the next number is tried.
  auto number = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
    tempPath = TempPrefixFor(path) + std::to_string(getpid()) + "." + std::to_string(number);
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

namespace {

// The timer's signal only has to interrupt a blocking lock request; nothing else runs.
void InterruptLockWait(int) {}
constexpr int kLockTimerSignal = SIGALRM;

// Waits in the kernel's queue of lock requests for at most `timeoutMs`, so that a node
// that has just let go of the lock cannot take it again ahead of the ones waiting (a
// polled request can lose that race for ever). A timer aimed at this thread interrupts
// the wait. Returns 0 when the lock is held, else the errno (EINTR: the time ran out).
int WaitInLockQueue(int fd, struct flock& request, int64_t timeoutMs) {
  struct sigaction action {};
  action.sa_handler = InterruptLockWait;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the request must return when the timer fires
  struct sigaction previous {};
  if (sigaction(kLockTimerSignal, &action, &previous) != 0) return errno;
  sigset_t timerSignal;
  sigemptyset(&timerSignal);
  sigaddset(&timerSignal, kLockTimerSignal);
  sigset_t previousMask;
  pthread_sigmask(SIG_UNBLOCK, &timerSignal, &previousMask);

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = kLockTimerSignal;
  event._sigev_un._tid = gettid();  // sigev_notify_thread_id in newer headers
  timer_t timer{};
  int result = 0;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    result = errno;
  } else {
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    expiry.it_value.tv_nsec = static_cast<long>((timeoutMs % 1000) * 1'000'000);
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0) expiry.it_value.tv_nsec = 1;
    if (timer_settime(timer, 0, &expiry, nullptr) != 0) {
      result = errno;
    } else {
      result = fcntl(fd, F_OFD_SETLKW, &request) == 0 ? 0 : errno;
    }
    // A signal generated before the delete has already been taken by the handler: the
    // timer aims at this thread, which has it unblocked.
    timer_delete(timer);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(kLockTimerSignal, &previous, nullptr);
  return result;
}

}  // namespace

namespace {

// A lock file's byte ranges (open file description locks) and its contents. Byte 0 is
// the lock itself. The lock is handed out in the order it was asked for: a node draws a
// ticket, holds that ticket's byte (from byte 2 on) while it waits and while it holds the
// lock, and waits first for the byte of the ticket before its own. Only the node whose
// predecessor is done goes for byte 0, so no node takes the lock ahead of one that asked
// before it (the kernel alone would give a lock that is just free to whichever node asks
// first, a newcomer included). The next ticket is the file's data, 20 digits, read and
// advanced under byte 1.
constexpr off_t kLockByte = 0;
constexpr off_t kTicketGuardByte = 1;
constexpr off_t kFirstTicketByte = 2;
constexpr uint64_t kTickets = uint64_t{1} << 40;  // then the numbers go round
constexpr size_t kTicketDigits = 20;

struct flock OneByte(short type, off_t start) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = 1;
  request.l_pid = 0;  // required for open file description locks
  return request;
}

off_t TicketByte(uint64_t ticket) {
  return kFirstTicketByte + static_cast<off_t>(ticket % kTickets);
}

// Takes one byte of the lock file, waiting in the kernel's queue (or, where that cannot
// be set up, polling with a back-off) until `deadlineMs`. Returns 0 when it is held,
// ETIMEDOUT when the time ran out, else the errno.
int TakeByte(int fd, short type, off_t start, int64_t deadlineMs) {
  struct flock request = OneByte(type, start);
  bool polling = false;
  int backOff = kFirstBackOffMs;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
    int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EACCES) return err;
    const int64_t now = MonotonicMs();
    if (now >= deadlineMs) return ETIMEDOUT;
    if (polling) {
      SleepMs(static_cast<int>(std::min<int64_t>(backOff, deadlineMs - now)));
      backOff = std::min(backOff * 2, kLongestBackOffMs);
      continue;
    }
    err = WaitInLockQueue(fd, request, deadlineMs - now);
    if (err == 0) return 0;
    if (err == EINTR) continue;  // the time ran out (or another signal): look again
    if (err == EINVAL || err == EAGAIN || err == ENOSYS) {
      polling = true;  // the queued wait cannot be set up here
      continue;
    }
    return err;
  }
}

void ReleaseByte(int fd, off_t start) {
  struct flock request = OneByte(F_UNLCK, start);
  fcntl(fd, F_OFD_SETLK, &request);
}

// Draws a ticket and takes its byte (in `type`) under the ticket guard, so a ticket's
// byte is held from the moment it is drawn. False, with nothing held, when the file
// cannot keep tickets (opened for reading only, or not writable now): the lock is then
// taken without a place in the line. Returns an errno other than 0 for a failure to report.
int DrawTicket(int fd, short type, int64_t deadlineMs, uint64_t& ticket, bool& drawn) {
  drawn = false;
  const int err = TakeByte(fd, F_WRLCK, kTicketGuardByte, deadlineMs);
  if (err == EBADF) return 0;  // read only: no write lock, no counter
  if (err != 0) return err;
  char digits[kTicketDigits];
  const ssize_t got = pread(fd, digits, sizeof digits, 0);
  ticket = 0;
  for (ssize_t i = 0; i < got && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    ticket = (ticket * 10 + static_cast<uint64_t>(digits[i] - '0')) % kTickets;
  }
  std::string next = std::to_string((ticket + 1) % kTickets);
  next.insert(0, kTicketDigits - next.size(), '0');
  struct flock mine = OneByte(type, TicketByte(ticket));
  drawn = pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size()) &&
          fcntl(fd, F_OFD_SETLK, &mine) == 0;
  ReleaseByte(fd, kTicketGuardByte);
  return 0;
}

// Waits until the node with the ticket before `ticket` is done with the lock (its byte
// free for `type`: a reader waits only for a writer ahead of it).
int WaitForPredecessor(int fd, short type, uint64_t ticket, int64_t deadlineMs) {
  const off_t before = TicketByte(ticket + kTickets - 1);
  struct flock probe = OneByte(type, before);
  if (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK) return 0;
  const int err = TakeByte(fd, type, before, deadlineMs);
  if (err == 0) ReleaseByte(fd, before);
  return err;
}

}  // namespace

FileLock::FileLock(const std::string& lockPath, LockMode mode, int timeoutMs) {
  DataFileOpen opened = TryOpenDataFile(lockPath, O_RDWR | O_CREAT, kNewFileMode);
  if (opened.fd < 0 && opened.err == EACCES && mode == LockMode::Shared) {
    // A reader may take a shared lock on a lock file it can only read.
    opened = TryOpenDataFile(lockPath, O_RDONLY);
  }
  if (opened.fd < 0) RaiseOpenFailure(lockPath, opened);
  // A lock file opened for writing gets its ticket counter written into it: one with
  // another name (a hard link to someone's file elsewhere) or another owner is refused
  // as an append refuses it, before a byte is written. One this user can only read is
  // never written, so a reader may lock it whoever owns it.
  if ((fcntl(opened.fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    if (const std::string refusal = InPlaceWriteRefusal(opened.fd, lockPath); !refusal.empty()) {
      close(opened.fd);
      throw DoorError(kBadFileName, refusal, refusal);
    }
  }
  fd_ = opened.fd;

  const short type = mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
  const int64_t deadline = MonotonicMs() + timeoutMs;
  uint64_t ticket = 0;
  bool drawn = false;
  int err = DrawTicket(fd_, type, deadline, ticket, drawn);
  if (err == 0 && drawn) err = WaitForPredecessor(fd_, type, ticket, deadline);
  if (err == 0) err = TakeByte(fd_, type, kLockByte, deadline);
  if (err == 0) return;
  // Closing the description lets go of whatever it holds: the ticket's byte too.
  CloseKeepingErrno(fd_);
  fd_ = -1;
  if (err == ETIMEDOUT) RaiseError(kPermissionDenied, lockPath + ": held by another node");
  RaiseErrno(err, lockPath);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the description releases its lock
}

std::string LockPathFor(const std::string& dataPath) {
  const auto slash = dataPath.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = dataPath.rfind('.');
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) {
    return dataPath + ".LCK";
  }
  return dataPath.substr(0, dot) + ".LCK";
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = OpenDataFile(path, O_RDONLY);
  std::string contents;
  const int err = ReadInPieces(fd, [&](std::string_view piece) {
    contents.append(piece);
    return true;
  });
  close(fd);
  if (err != 0) RaiseErrno(err, path);
  return contents;
}

namespace {

// Everything read from one text file is bounded, so a file without line ends (or an
// endless device) cannot hang the door or use up its memory.
constexpr size_t kMaxBytesRead = 16u << 20;

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

}  // namespace

namespace {

// Reads the lines of the open regular file `fd` by `rules` and closes it. Reading stops
// when the splitter has taken the end of the text, when 16 MiB have been read, and,
// unless `lookBeyondLastLine` (to learn whether the file holds more lines than it keeps),
// as soon as the splitter holds its last line.
BoundedRead ReadLinesFrom(int fd, const std::string& path, const LineRules& rules,
                          bool lookBeyondLastLine) {
  LineSplitter splitter(rules);
  BoundedRead read;
  bool ended = false;
  const auto wantMore = [&] {
    return !ended && (lookBeyondLastLine || !splitter.Full()) && read.bytesRead < kMaxBytesRead;
  };
  const int err = !wantMore() ? 0 : ReadInPieces(fd, [&](std::string_view piece) {
    read.bytesRead += piece.size();
    ended = !splitter.Feed(piece);
    return wantMore();
  });
  close(fd);
  if (err != 0) RaiseErrno(err, path);
  read.text = splitter.FinishText();
  return read;
}

LineRules TextFileRules(size_t maxLines, size_t maxLineLength) {
  return {.endOfFileMark = true,
          .dropLastLineCr = true,
          .maxLines = maxLines,
          .maxLineLength = maxLineLength};
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path, size_t maxLines,
                                       size_t maxLineLength) {
  // O_NONBLOCK keeps a FIFO from holding the open; only regular files are read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RaiseErrno(errno, path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool directory = S_ISDIR(info.st_mode);
    close(fd);
    RaiseError(directory ? kBadFileName : kPathFileAccessError, path + ": not a regular file");
  }
  return ReadLinesFrom(fd, path, TextFileRules(maxLines, maxLineLength), false).text.lines;
}

std::vector<std::string> ReadDataFileLines(const std::string& path, size_t maxLines,
                                           size_t maxLineLength) {
  return ReadLinesFrom(OpenDataFile(path, O_RDONLY), path, TextFileRules(maxLines, maxLineLength),
                       false)
      .text.lines;
}

BoundedRead ReadBoundedDataFile(const std::string& path, const LineRules& rules) {
  return ReadLinesFrom(OpenDataFile(path, O_RDONLY), path, rules, true);
}

std::string ResolvePathIgnoringCase(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return path;
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : directory;
  const std::string_view name = FileNameOf(path);
  if (name.empty()) return path;

  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return path;
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    // The first in byte order, so the choice does not depend on the directory's order.
    if (EqualIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best.empty() ? path : prefix + best;
}

// A writer's temporary is "<file>.tmp.<pid>.<n>"; only those of pids gone are removed.
void RemoveStaleTemporaries(const std::vector<std::string>& paths) {
  // Each directory is read once, for every file of it at the same time.
  std::vector<bool> done(paths.size(), false);
  for (size_t first = 0; first < paths.size(); ++first) {
    if (done[first]) continue;
    const std::string directory = DirectoryOf(paths[first]);
    std::vector<std::string> prefixes;
    for (size_t i = first; i < paths.size(); ++i) {
      if (done[i] || DirectoryOf(paths[i]) != directory) continue;
      done[i] = true;
      const auto slash = paths[i].rfind('/');
      prefixes.push_back(
          TempPrefixFor(slash == std::string::npos ? paths[i] : paths[i].substr(slash + 1)));
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const auto prefix = std::find_if(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
        return name.compare(0, p.size(), p) == 0;
      });
      if (prefix == prefixes.end()) continue;
      const std::string rest = name.substr(prefix->size());
      const auto dot = rest.find('.');
      if (dot == 0 || dot == std::string::npos) continue;
      if (!std::all_of(rest.begin(), rest.begin() + static_cast<long>(dot),
                       [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      if (dot > 9) continue;  // not a pid
      const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dot)));
      if (pid <= 0 || pid == getpid()) continue;
      if (kill(pid, 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
  }
}

void ReplaceFile(const std::string& path, const std::string& contents,
                 const std::string& newFileLike) {
  // The old file's mode and group are kept, so they must be its own: a link or anything
  // but a regular file in its place is refused, not looked through.
  const std::string refusal = DataFileRefusal(path);
  if (!refusal.empty()) throw DoorError(kBadFileName, refusal, refusal);
  struct stat model {};
  bool hasModel = lstat(path.c_str(), &model) == 0;
  mode_t modeBits = model.st_mode & 07777;
  // A new file like another takes that one's read and write bits and its group, as a
  // replacement does the old file's (only a regular file's: a link is not looked through;
  // and never an execute or set-id bit, which no data file needs).
  if (!hasModel && !newFileLike.empty()) {
    hasModel = lstat(newFileLike.c_str(), &model) == 0 && S_ISREG(model.st_mode);
    modeBits = model.st_mode & 0666;
  }
  std::string tempPath;
  // A new file gets 0666 less the umask from open(); a replacement gets exactly the old
  // file's bits (fchmod is not subject to the umask).
  const int fd = CreateTemporary(path, hasModel ? 0600 : kNewFileMode, tempPath);
  if (fd < 0) RaiseErrno(errno, path);

  auto fail = [&](int err) {
    close(fd);
    unlink(tempPath.c_str());
    RaiseErrno(err, path);
  };
  if (hasModel) {
    if (fchmod(fd, modeBits) != 0) fail(errno);
    // Keep the group, so nodes that run as different users of one group go on sharing
    // the file; not being allowed to is no failure.
    if (fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0) {
    }
  }
  CrashPoint(CrashStep::TempCreated, path);
  if constexpr (kCrashPointsBuilt) {
    // Crash-point builds write in two halves, so a kill can land between them.
    const std::string_view bytes(contents);
    if (!WriteAll(fd, bytes.substr(0, bytes.size() / 2))) fail(errno);
    CrashPoint(CrashStep::HalfWritten, path);
    if (!WriteAll(fd, bytes.substr(bytes.size() / 2))) fail(errno);
  } else {
    if (!WriteAll(fd, contents)) fail(errno);
  }
  CrashPoint(CrashStep::Written, path);
  if (fsync(fd) != 0) fail(errno);
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tempPath.c_str());
    RaiseErrno(err, path);
  }
  CrashPoint(CrashStep::Synced, path);
  if (rename(tempPath.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(tempPath.c_str());
    RaiseErrno(err, path);
  }
  CrashPoint(CrashStep::Renamed, path);
  // The rename itself reaches the disk only with the directory.
  SyncDirectory(DirectoryOf(path));  // the new file is in place whether or not this succeeds
  CrashPoint(CrashStep::DirSynced, path);
}

void AppendToFile(const std::string& path, const std::string& contents) {
  // A missing file is made by this append; should the write then fail (a full disk), it
  // is taken away again rather than left behind empty.
  DataFileOpen opened = TryOpenDataFile(path, O_WRONLY | O_APPEND);
  bool created = false;
  if (opened.fd < 0 && opened.refusal.empty() && opened.err == ENOENT) {
    opened = TryOpenDataFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, kNewFileMode);
    created = opened.fd >= 0;
    // Made by another node meanwhile: appended to like any existing file.
    if (opened.fd < 0 && opened.err == EEXIST) opened = TryOpenDataFile(path, O_WRONLY | O_APPEND);
  }
  if (opened.fd < 0) RaiseOpenFailure(path, opened);
  const int fd = opened.fd;
  // Another name for the file, or another owner: it may be someone else's file that a
  // line of ours must not reach. Refused like a link in its place.
  if (const std::string refusal = InPlaceWriteRefusal(fd, path); !refusal.empty()) {
    close(fd);
    throw DoorError(kBadFileName, refusal, refusal);
  }
  CrashPoint(CrashStep::AppendOpened, path);
  // One write() puts the whole record at the end; WriteAll only goes on after the
  // rare short write.
  if (!WriteAll(fd, contents)) {
    const int err = errno;
    struct stat written {};
    if (created && fstat(fd, &written) == 0 && written.st_size == 0) unlink(path.c_str());
    close(fd);
    RaiseErrno(err, path);
  }
  CrashPoint(CrashStep::AppendWritten, path);
  if (close(fd) != 0) RaiseErrno(errno, path);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string TempPrefixFor(const std::string& path) {
  return path + ".tmp.";
}

int DirectoryWriteError(const std::string& path) {
  std::string tempPath;
  const int fd = CreateTemporary(path, 0600, tempPath);
  if (fd < 0) return errno;
  int err = WriteAll(fd, "-") ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (unlink(tempPath.c_str()) != 0 && err == 0) err = errno;
  return err;
}

namespace {

// 0 when `path` opens with `flags`, is refused as data or is missing (a call can make
// it), else the errno. Nothing is created.
int OpenError(const std::string& path, int flags) {
  const DataFileOpen opened = TryOpenDataFile(path, flags, kNewFileMode);
  if (opened.fd >= 0) {
    close(opened.fd);
    return 0;
  }
  if (!opened.refusal.empty() || opened.err == ENOENT) return 0;
  return opened.err;
}

}  // namespace

int ReadWriteOpenError(const std::string& path) {
  return OpenError(path, O_RDWR);
}

int ReadOpenError(const std::string& path) {
  return OpenError(path, O_RDONLY);
}

int AppendOpenError(const std::string& path) {
  return OpenError(path, O_WRONLY | O_APPEND);
}

}  // namespace door
