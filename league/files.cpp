#include "league/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/core/error_numbers.h"
#include "door/files/data_file.h"
#include "door/files/durable_io.h"
#include "door/files/file_ops.h"

namespace league {
namespace {

constexpr size_t kMaxKeyFileBytes = 4096;
constexpr size_t kMaxStateBytes = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, int err) {
  throw LeagueError(what + ": " + std::strerror(err));
}

void SyncFolder(const std::string& folder) {
  if (const int err = door::SyncDirectory(folder)) Fail(folder, err);
}

// Creates `path` new (never an existing file or link) with `mode`, writes and flushes it.
void CreateNew(const std::string& path, const std::string& bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) throw LeagueError(path + ": already there; it is not overwritten");
    Fail(path, errno);
  }
  if (!door::WriteAll(fd, bytes) || fsync(fd) != 0) {
    const int err = errno;
    door::CloseKeepingErrno(fd);
    unlink(path.c_str());
    Fail(path, err);
  }
  if (close(fd) != 0) {
    const int err = errno;
    unlink(path.c_str());
    Fail(path, err);
  }
}

// The bytes of a key file: a regular file (no link), small.
std::string ReadKeyFile(const std::string& path, bool secret) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail(path, errno);
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    const int err = errno;
    door::CloseKeepingErrno(fd);
    Fail(path, err);
  }
  if (!S_ISREG(facts.st_mode)) {
    close(fd);
    throw LeagueError(path + ": not a regular file");
  }
  if (secret && (facts.st_mode & 077) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.st_mode & 07777));
    throw LeagueError(path + ": the secret key is open to others (mode " + mode +
                      "); only its owner may read it (chmod 600)");
  }
  std::string bytes;
  const int err = door::ReadInPieces(fd, [&](std::string_view piece) {
    bytes.append(piece);
    return bytes.size() <= kMaxKeyFileBytes;
  });
  close(fd);
  if (err != 0) Fail(path, err);
  return bytes;
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string PacketFileName(int league, int board, int64_t sequence) {
  return "tavi-" + std::to_string(league) + "-" + std::to_string(board) + "-" +
         std::to_string(sequence) + ".tlp";
}

bool IsPacketFileName(const std::string& name) {
  if (name.size() < 9 || name.compare(0, 5, "tavi-") != 0) return false;
  const size_t ending = name.rfind(".tlp");
  if (ending == std::string::npos || ending <= 5) return false;
  const std::string rest = name.substr(ending + 4);
  if (rest.empty()) return true;
  return rest.size() >= 2 && rest[0] == '.' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

template <typename Keep>
std::vector<std::string> NamesKept(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return names;
    Fail(folder, errno);
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (keep(name)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> PacketFilesIn(const std::string& folder) {
  return NamesKept(folder, IsPacketFileName);
}

std::vector<std::string> NamesIn(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix) {
  return NamesKept(folder, [&](const std::string& name) {
    return name.size() >= prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

std::optional<std::string> ReadBounded(const std::string& path, size_t maxBytes, std::string& why,
                                       bool* missing) {
  const door::DataFileOpen opened = door::TryOpenDataFile(path, O_RDONLY);
  if (missing != nullptr)
    *missing = opened.fd < 0 && opened.refusal.empty() && opened.err == ENOENT;
  if (opened.fd < 0) {
    why = !opened.refusal.empty() ? opened.refusal : std::string(std::strerror(opened.err));
    return std::nullopt;
  }
  std::string bytes;
  const int err = door::ReadInPieces(opened.fd, [&](std::string_view piece) {
    bytes.append(piece);
    return bytes.size() <= maxBytes;
  });
  close(opened.fd);
  if (err != 0) {
    why = std::strerror(err);
    return std::nullopt;
  }
  if (bytes.size() > maxBytes) {
    why = "over its size bound (more than " + std::to_string(maxBytes) + " bytes)";
    return std::nullopt;
  }
  return bytes;
}

void MakeFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    if (errno != ENOENT || folder == door::DirectoryOf(folder)) Fail(folder, errno);
    MakeFolder(door::DirectoryOf(folder));  // the folders above it first
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) Fail(folder, errno);
  }
  struct stat facts {};
  if (stat(folder.c_str(), &facts) != 0) Fail(folder, errno);
  if (!S_ISDIR(facts.st_mode)) throw LeagueError(folder + ": not a folder");
}

void WriteDotNamed(const std::string& folder, const std::string& name, const std::string& bytes) {
  MakeFolder(folder);
  const std::string hidden = JoinPath(folder, "." + name);
  const std::string path = JoinPath(folder, name);
  unlink(hidden.c_str());  // left by a writer that was killed (the caller holds the lock)
  CreateNew(hidden, bytes, 0666);
  if (renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    unlink(hidden.c_str());
    if (err == EEXIST) throw LeagueError(path + ": already there; it is not overwritten");
    Fail(path, err);
  }
  SyncFolder(folder);
}

std::string MoveAside(const std::string& folder, const std::string& name) {
  const std::string bad = JoinPath(
      door::DirectoryOf(folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder),
      kBadFolderName);
  MakeFolder(bad);
  const std::string from = JoinPath(folder, name);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string to =
        JoinPath(bad, attempt == 0 ? name : name + "." + std::to_string(attempt));
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      SyncFolder(bad);
      SyncFolder(folder);
      return to;
    }
    if (errno != EEXIST) Fail(from + " -> " + to, errno);
  }
  throw LeagueError(bad + ": a thousand files of the name " + name);
}

void RemovePacket(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) Fail(path, errno);
}

void WriteNewKeyFiles(const std::string& path, const KeyPair& pair) {
  const std::string publicPath = path + ".pub";
  struct stat facts {};
  if (lstat(publicPath.c_str(), &facts) == 0) {
    throw LeagueError(publicPath + ": already there; it is not overwritten");
  }
  CreateNew(path, SecretKeyText(pair.secretKey), 0600);
  try {
    CreateNew(publicPath, PublicKeyText(pair.publicKey), 0644);
  } catch (...) {
    unlink(path.c_str());
    throw;
  }
  SyncFolder(door::DirectoryOf(path));
}

SecretKey LoadSecretKey(const std::string& path) {
  try {
    return ParseSecretKeyText(ReadKeyFile(path, true));
  } catch (const KeyError& error) {
    throw LeagueError(path + ": " + error.what());
  }
}

PublicKey LoadPublicKey(const std::string& path) {
  try {
    return ParsePublicKeyText(ReadKeyFile(path, false));
  } catch (const KeyError& error) {
    throw LeagueError(path + ": " + error.what());
  }
}

State ReadState(const std::string& path) {
  State state;
  std::string why;
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0 && errno == ENOENT) return state;
  const std::optional<std::string> bytes = ReadBounded(path, kMaxStateBytes, why);
  if (!bytes) throw LeagueError(path + ": " + why);
  size_t start = 0;
  int line = 0;
  while (start < bytes->size()) {
    size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    const std::string text = bytes->substr(start, end - start);
    start = end + 1;
    ++line;
    const size_t blank = text.rfind(' ');
    const std::string value = blank == std::string::npos ? "" : text.substr(blank + 1);
    if (blank == 0 || value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      throw LeagueError(path + ":" + std::to_string(line) +
                        ": damaged (not \"NAME NUMBER\"); the sequence numbers cannot be trusted");
    }
    state[text.substr(0, blank)] = std::stoll(value);
  }
  return state;
}

void WriteState(const std::string& path, const State& state) {
  std::string bytes;
  for (const auto& [name, value] : state) bytes += name + " " + std::to_string(value) + "\n";
  try {
    door::ReplaceFile(path, bytes);
  } catch (const door::DoorError& error) {
    throw LeagueError(path + ": " + error.what());
  }
}

}  // namespace league
