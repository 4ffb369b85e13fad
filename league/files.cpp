/*
 * Gives the league its disk operations: finding, reading, writing and removing packet files, and
 * making and loading key files. New packets and keys go through one routine that refuses to touch
 * an existing name and flushes before it returns; a packet is then renamed into view and its
 * folder flushed. Folder listings share one sorted scan, on which the removal of older packets, of
 * leftovers and the choice of a free name in the bad folder are built. Failures end in
 * LeagueError, except in the bounded read, which hands its reason back. The clean-ups and the
 * dot-named write count on the caller holding the league's lock.
 */
#include "league/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/core/error_numbers.h"
#include "door/core/line_splitter.h"
#include "door/files/crash_point.h"
#include "door/files/data_file.h"
#include "door/files/durable_io.h"
#include "door/files/file_ops.h"
#include "league/packet.h"

namespace league {
namespace {

constexpr size_t kMaxKeyFileBytes = 4096;

// Takes the error number by value, since building the message could change errno before strerror
// looks at it.
[[noreturn]] void Fail(const std::string& what, int err) {
  throw LeagueError(Shown(what) + ": " + std::strerror(err));
}

// Creates `path` new (never an existing file or link) with `mode`, writes and flushes it.
void CreateNew(const std::string& path, const std::string& bytes, mode_t mode) {
  // O_EXCL makes the check for an existing name and the creation one step, so two writers cannot
  // both get the name. The umask can narrow `mode` further. The folder entry is not flushed here;
  // callers do that once the name is final.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) throw LeagueError(path + ": already there; it is not overwritten");
    Fail(path, errno);
  }
  // For failures while the descriptor is still open: closes it and removes the partial file, which
  // would otherwise make the next O_EXCL attempt fail.
  const auto fail = [&](int err) {
    door::CloseKeepingErrno(fd);
    unlink(path.c_str());
    Fail(path, err);
  };
  door::CrashPoint(door::CrashStep::TempCreated, path);
  // Written in two parts only so that a crash point falls between them: 5 bytes go out as 2 and
  // then 3.
  const std::string_view all(bytes);
  if (!door::WriteAll(fd, all.substr(0, all.size() / 2))) fail(errno);
  door::CrashPoint(door::CrashStep::HalfWritten, path);
  if (!door::WriteAll(fd, all.substr(all.size() / 2))) fail(errno);
  door::CrashPoint(door::CrashStep::Written, path);
  if (fsync(fd) != 0) fail(errno);
  // A failed close is handled apart from `fail`, which would close the same descriptor a second
  // time. errno is saved before unlink can change it.
  if (close(fd) != 0) {
    const int err = errno;
    unlink(path.c_str());
    Fail(path, err);
  }
  door::CrashPoint(door::CrashStep::Synced, path);
}

// The bytes of a key file: a regular file (no link), small.
std::string ReadKeyFile(const std::string& path, bool secret) {
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the regular-file test
  // on the open descriptor then turns such a file away.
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
  // Any group or other bit refuses the key: 0640 & 077 is 040, so it fails, while 0600 and 0400
  // pass. The mode comes from the open descriptor, so it belongs to the very file that is read.
  if (secret && (facts.st_mode & 077) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.st_mode & 07777));
    throw LeagueError(path + ": the secret key is open to others (mode " + mode +
                      "); only its owner may read it (chmod 600)");
  }
  std::string bytes;
  char buffer[1024];
  // Room for the most that is read, so that a secret key's bytes are never left behind
  // in a buffer given up as the text grows; what is read is wiped after use.
  bytes.reserve(kMaxKeyFileBytes + sizeof buffer);
  // A piece is added before the size is tested, so the text can pass the limit by one piece: at
  // most 4096 + 1024 bytes, just what was reserved, and the string never reallocates.
  const int err = door::ReadInPieces(fd, buffer, [&](std::string_view piece) {
    bytes.append(piece);
    return bytes.size() <= kMaxKeyFileBytes;
  });
  sodium_memzero(buffer, sizeof buffer);
  close(fd);
  if (err != 0) Fail(path, err);
  return bytes;
}

}  // namespace

// "in" and "in/" both give "in/x"; an empty folder leaves the name relative to the current
// directory.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The sequence is not padded, so names do not sort by number: "tavi-7-1-10.tlp" comes before
// "tavi-7-1-9.tlp". Compare sequences through PacketSequenceOf.
std::string PacketFileName(int league, int board, int64_t sequence) {
  return "tavi-" + std::to_string(league) + "-" + std::to_string(board) + "-" +
         std::to_string(sequence) + ".tlp";
}

bool IsPacketFileName(const std::string& name) {
  // Nine is the length of "tavi-" and ".tlp" together. "tavi-.tlp" passes this test but falls at
  // the next one, where the ending must lie beyond position 5. What stands between is not checked
  // here.
  if (name.size() < 9 || name.compare(0, 5, "tavi-") != 0) return false;
  const size_t ending = name.rfind(".tlp");
  if (ending == std::string::npos || ending <= 5) return false;
  const std::string rest = name.substr(ending + 4);
  if (rest.empty()) return true;
  // "tavi-7-1-5.tlp.2" is taken; a bare dot after ".tlp" is not, as at least one digit must
  // follow.
  return rest.size() >= 2 && rest[0] == '.' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Lists the names that `keep` accepts. readdir gives them in no set order, so they are sorted by
// bytes to make runs repeatable. Only a missing folder counts as empty; any other failure to open
// it throws.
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
    // The length test comes first so that prefix and suffix cannot overlap in a short name, and so
    // that the subtraction below cannot wrap. With both empty every entry passes, "." and ".."
    // included, so such a caller must filter for itself.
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
    // Reading stops with the first piece that passes the bound, so a huge file is never loaded
    // whole. A file of exactly `maxBytes` is accepted.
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
    // Only a missing parent is worth another try. A folder that is its own parent ends the
    // recursion.
    if (errno != ENOENT || folder == door::DirectoryOf(folder)) Fail(folder, errno);
    MakeFolder(door::DirectoryOf(folder));  // the folders above it first
    // EEXIST is accepted again, since another process may have made the folder meanwhile. The stat
    // below settles whether the thing there is a folder; a link to one will do.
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
  // Without this, the O_EXCL in CreateNew would refuse the leftover name on every later run.
  unlink(hidden.c_str());  // left by a writer that was killed (the caller holds the lock)
  CreateNew(hidden, bytes, 0666);
  // RENAME_NOREPLACE refuses a taken name in the same step as the rename, where a plain rename
  // would silently replace the file. The contents are already flushed, so the final name never
  // stands for unwritten data.
  if (renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    unlink(hidden.c_str());
    if (err == EEXIST) throw LeagueError(Shown(path) + ": already there; it is not overwritten");
    Fail(path, err);
  }
  door::CrashPoint(door::CrashStep::Renamed, path);
  SyncFolder(folder);
  door::CrashPoint(door::CrashStep::DirSynced, path);
}

std::string MoveAside(const std::string& folder, const std::string& name) {
  // A trailing slash is cut first so that the parent is found: "in/7/" and "in/7" both lead to
  // "in/bad". `folder` must not be empty, as its last character is read.
  const std::string bad = JoinPath(
      door::DirectoryOf(folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder),
      kBadFolderName);
  MakeFolder(bad);
  const std::string from = JoinPath(folder, name);
  // False means only that the name is taken, and the caller tries another; other failures throw.
  // The receiving folder is flushed before the one left, so the new entry is on disk before the
  // old one's removal is forced there.
  const auto moved = [&](const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EEXIST) Fail(from + " -> " + to, errno);
      return false;
    }
    door::CrashPoint(door::CrashStep::Renamed, to);
    SyncFolder(bad);
    SyncFolder(folder);
    door::CrashPoint(door::CrashStep::DirSynced, to);
    return true;
  };
  if (moved(JoinPath(bad, name))) return JoinPath(bad, name);
  // The name is taken: the next after the highest ".N" of it there (however many).
  uint64_t next = 1;
  // With "x.tlp.2" and "x.tlp.7" there, `next` becomes 8; gaps are not filled, and endings that
  // are not numbers are passed over.
  for (const std::string& taken : NamesIn(bad, name + ".", "")) {
    const std::optional<int64_t> n =
        DecimalNumber(std::string_view(taken).substr(name.size() + 1), 18);
    if (n) next = std::max(next, static_cast<uint64_t>(*n) + 1);
  }
  // Goes on to the next number if another process took the name after the listing.
  for (;; ++next) {
    const std::string to = JoinPath(bad, name + "." + std::to_string(next));
    if (moved(to)) return to;
  }
}

void RemovePacket(const std::string& path) {
  if (unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    Fail(path, errno);
  }
  door::CrashPoint(door::CrashStep::Removed, path);
}

void SyncFolder(const std::string& folder) {
  if (const int err = door::SyncDirectory(folder)) Fail(folder, err);
}

std::optional<int64_t> PacketSequenceOf(const std::string& name, int league, int board) {
  // The closing dash keeps board 1 from matching board 11. As the prefix ends in '-' and the
  // suffix starts with '.', they cannot overlap, so the length below does not wrap.
  const std::string prefix = "tavi-" + std::to_string(league) + "-" + std::to_string(board) + "-";
  if (!name.starts_with(prefix) || !name.ends_with(".tlp")) return std::nullopt;
  return DecimalNumber(
      std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4), 18);
}

// Only strictly lower sequences go, compared as numbers, so the packet just written stays. The hub
// calls this after writing the new one, so a failed write leaves the older packet waiting.
void RemoveOlderPackets(const std::string& folder, int league, int board, int64_t sequence) {
  for (const std::string& name : NamesIn(folder, "tavi-", ".tlp")) {
    const std::optional<int64_t> older = PacketSequenceOf(name, league, board);
    if (older && *older < sequence) RemovePacket(JoinPath(folder, name));
  }
}

void RemoveLeftDotNames(const std::string& folder, int league, int board) {
  const std::string prefix = ".tavi-" + std::to_string(league) + "-" + std::to_string(board) + "-";
  for (const std::string& name : NamesIn(folder, prefix, ".tlp")) {
    RemovePacket(JoinPath(folder, name));
  }
}

void RemoveLeftTemporaries(const std::string& folder) {
  // ReplaceFile's temporaries: "<name>.tmp.<pid>.<n>" of the league's own files.
  const auto ours = [](const std::string& name) {
    const size_t tmp = name.find(".tmp.");
    if (tmp == std::string::npos) return false;
    const std::string file = name.substr(0, tmp);
    const bool leagueFile =
        file.starts_with("TAVILEAG.") || (file.starts_with("snapshot-") && file.ends_with(".tlp"));
    const std::string rest = name.substr(tmp + 5);
    const size_t dot = rest.find('.');
    return leagueFile && dot != std::string::npos && DecimalNumber(rest.substr(0, dot), 10) &&
           std::all_of(rest.begin() + static_cast<long>(dot) + 1, rest.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  for (const std::string& name : NamesIn(folder, "", "")) {
    if (ours(name)) RemovePacket(JoinPath(folder, name));
  }
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // The cast makes bytes from 0x80 up compare as large numbers even where char is signed. A
    // UTF-8 letter of two bytes comes out as two escapes.
    const auto byte = static_cast<uint8_t>(c);
    shown += byte >= 0x20 && byte <= 0x7E ? std::string(1, c) : "\\x" + Hex(&byte, 1);
  }
  return shown;
}

void WriteNewKeyFiles(const std::string& path, const KeyPair& pair) {
  const std::string publicPath = path + ".pub";
  struct stat facts {};
  // Looked for before the secret key is made, so the usual refusal leaves nothing behind. lstat
  // also sees a link that points nowhere.
  if (lstat(publicPath.c_str(), &facts) == 0) {
    throw LeagueError(publicPath + ": already there; it is not overwritten");
  }
  std::string secret = SecretKeyText(pair.secretKey);
  try {
    CreateNew(path, secret, 0600);
  } catch (...) {
    sodium_memzero(secret.data(), secret.size());
    throw;
  }
  sodium_memzero(secret.data(), secret.size());
  try {
    CreateNew(publicPath, PublicKeyText(pair.publicKey), 0644);
  } catch (...) {
    // Without its public half the secret file is removed, so keygen can be run again on the same
    // path instead of being refused.
    unlink(path.c_str());
    throw;
  }
  SyncFolder(door::DirectoryOf(path));
}

SecretKey LoadSecretKey(const std::string& path) {
  std::string text = ReadKeyFile(path, true);
  try {
    // The text is wiped on success and on a KeyError alike; a new way out of this function must
    // wipe it too.
    SecretKey key = ParseSecretKeyText(text);
    sodium_memzero(text.data(), text.size());
    return key;
  } catch (const KeyError& error) {
    sodium_memzero(text.data(), text.size());
    throw LeagueError(path + ": " + error.what());
  }
}

PublicKey LoadPublicKey(const std::string& path) {
  try {
    // Only KeyError gets the path added here; the LeagueError from ReadKeyFile already names it
    // and passes through.
    return ParsePublicKeyText(ReadKeyFile(path, false));
  } catch (const KeyError& error) {
    throw LeagueError(path + ": " + error.what());
  }
}

}  // namespace league
