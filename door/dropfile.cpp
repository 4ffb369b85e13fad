// Drop files: which format a path names, reading its lines safely, and taking the port,
// the caller's name and the minutes left from them.
#include "door/dropfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "door/data_file.h"
#include "door/errors.h"
#include "door/util.h"

namespace door {
namespace {

struct KindByName {
  std::string_view name;  // upper case
  DropFileKind kind;
  int lineCount;
};

// Tested in this order; a later name found in the file name wins.
constexpr KindByName kKinds[] = {
    {"DOOR.SYS", DropFileKind::DoorSys, 20},
    {"DORINFO", DropFileKind::DorInfo, 12},
    {"SFDOORS.DAT", DropFileKind::SfDoors, 7},
    {"DOOR32.SYS", DropFileKind::Door32, 9},
};

// Everything read from one text file is bounded, so a file without line ends (or an
// endless device) cannot hang the door or use up its memory.
constexpr size_t kMaxBytesRead = 16u << 20;
constexpr char kDosEndOfFile = 0x1A;

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsControl(unsigned char code) {
  return code < 32 || code == 127;
}

const std::string& LineAt(const std::vector<std::string>& lines, int number) {
  return lines[static_cast<size_t>(number - 1)];
}

// The last character of a text (trailing blanks ignored) as a number: "COM2" gives 2.
int LastCharacterNumber(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  return DropFileNumber(text.substr(text.size() - 1));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

}  // namespace

DropFileKind DropFileKindFromPath(std::string_view path) {
  const std::string name = UpperAscii(FileNameOf(path));
  DropFileKind kind = DropFileKind::None;
  for (const auto& entry : kKinds) {
    if (name.find(entry.name) != std::string::npos) kind = entry.kind;
  }
  return kind;
}

int DropFileLineCount(DropFileKind kind) {
  for (const auto& entry : kKinds) {
    if (entry.kind == kind) return entry.lineCount;
  }
  return 0;
}

int DropFileNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Whole part saturates far beyond any value the door keeps; only the first fraction
  // digit matters for rounding to the nearest (halves away from zero).
  constexpr long long kSaturation = 1'000'000'000'000LL;
  long long whole = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    anyDigit = true;
    whole = std::min(whole * 10 + (text[i] - '0'), kSaturation);
  }
  if (i < text.size() && text[i] == '.' && i + 1 < text.size() && text[i + 1] >= '0' &&
      text[i + 1] <= '9') {
    anyDigit = true;
    if (text[i + 1] >= '5') ++whole;
  }
  if (!anyDigit) return 0;
  const long long value = negative ? -whole : whole;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

DropFileInfo ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines) {
  DropFileInfo info;
  if (kind == DropFileKind::None) return info;
  if (lines.size() < static_cast<size_t>(DropFileLineCount(kind))) RaiseError(62);
  switch (kind) {
    case DropFileKind::DoorSys: {
      const std::string& port = LineAt(lines, 1);  // "COM1:"; "COM0:" is local
      info.comPort = port.size() >= 4 ? DropFileNumber(port.substr(3, 1)) : 0;
      info.userName = LineAt(lines, 10);
      info.minutesLeft = DropFileNumber(LineAt(lines, 19));
      break;
    }
    case DropFileKind::DorInfo:
      info.comPort = LastCharacterNumber(LineAt(lines, 4));  // "COM2"; "COM0" or "0" local
      info.userName = LineAt(lines, 7) + " " + LineAt(lines, 8);
      info.minutesLeft = DropFileNumber(LineAt(lines, 12));
      break;
    case DropFileKind::SfDoors:
      info.comPort = DropFileNumber(LineAt(lines, 6));
      info.userName = LineAt(lines, 2);
      info.minutesLeft = DropFileNumber(LineAt(lines, 7));
      break;
    case DropFileKind::Door32: {
      info.door32CommType = DropFileNumber(LineAt(lines, 1));
      info.door32Handle = DropFileNumber(LineAt(lines, 2));
      info.comPort = info.door32CommType == 0 ? 0 : 1;
      const std::string& alias = LineAt(lines, 7);
      info.userName = Trim(alias).empty() ? LineAt(lines, 6) : alias;
      info.minutesLeft = DropFileNumber(LineAt(lines, 9));
      break;
    }
    case DropFileKind::None:
      break;
  }
  return info;
}

std::string CallerNameField(std::string_view name) {
  std::string field(name.substr(0, std::min<size_t>(name.size(), 20)));
  for (char& c : field) {
    if (IsControl(static_cast<unsigned char>(c))) c = ' ';
  }
  field.resize(20, ' ');
  return field;
}

namespace {

// Reads the lines of the open regular file `fd` and closes it.
std::vector<std::string> ReadLinesFrom(int fd, const std::string& path, size_t maxLines,
                                       size_t maxLineLength) {
  std::vector<std::string> lines;
  std::string line;
  bool inLine = false;  // bytes of an unfinished line have been seen
  size_t total = 0;
  char buffer[65536];
  bool ended = false;
  while (!ended && lines.size() < maxLines && total < kMaxBytesRead) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      RaiseErrno(err, path);
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n && lines.size() < maxLines; ++i) {
      const char c = buffer[i];
      if (c == kDosEndOfFile) {
        ended = true;
        break;
      }
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
        inLine = false;
        continue;
      }
      inLine = true;
      // One more byte than the bound is kept, so a CR just before the LF still goes.
      if (line.size() <= maxLineLength) line.push_back(c);
    }
  }
  close(fd);
  if (inLine && lines.size() < maxLines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  for (auto& kept : lines) {
    if (kept.size() > maxLineLength) kept.resize(maxLineLength);
  }
  return lines;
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
    RaiseError(directory ? 64 : 75, path + ": not a regular file");
  }
  return ReadLinesFrom(fd, path, maxLines, maxLineLength);
}

std::vector<std::string> ReadDataFileLines(const std::string& path, size_t maxLines,
                                           size_t maxLineLength) {
  return ReadLinesFrom(OpenDataFile(path, O_RDONLY), path, maxLines, maxLineLength);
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

}  // namespace door
