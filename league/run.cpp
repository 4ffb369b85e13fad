/*
 * Turns a configuration into what a run works with: the lock, the keys and the sequence numbers,
 * and puts out the files of a finished table. DataPath places the lock and the state file in the
 * one data folder. A key file that fails to load leaves as a LeagueError carrying the
 * configuration's line.
 */
#include "league/run.h"

#include "league/files.h"
#include "league/table.h"

namespace league {
namespace {

constexpr int kLeagueLockWaitMs = 120'000;  // a run of the other command finishes first

}  // namespace

std::string DataPath(const Config& config, const std::string& name) {
  return JoinPath(config.data, name);
}

door::FileLock LeagueLock(const Config& config) {
  // The lock file lies in this folder, so on a first run the folder has to be made before the lock
  // can be opened.
  MakeFolder(config.data);
  return door::FileLock(DataPath(config, kLockName), door::LockMode::Exclusive, kLeagueLockWaitMs);
}

SecretKey SecretKeyOf(const Config& config) {
  try {
    return LoadSecretKey(config.key);
  } catch (const LeagueError& error) {
    throw LeagueError(AtLine(config, config.keyLine, error.what()));
  }
}

PublicKey PublicKeyAt(const Config& config, const std::string& path, int line) {
  try {
    return LoadPublicKey(path);
  } catch (const LeagueError& error) {
    throw LeagueError(AtLine(config, line, error.what()));
  }
}

State LoadState(const Config& config, const Now& now, const Messages& messages) {
  const std::string path = DataPath(config, kStateName);
  State state = ReadState(path);
  const std::vector<std::string> mended = MendState(state, now.utcSeconds);
  if (mended.empty()) return state;
  for (const std::string& line : mended) messages.log(LogLine(now, line));
  // Written after the log lines: when the write throws, the caller gets no state, and the log
  // already tells what was found.
  WriteState(path, state);
  return state;
}

void RemoveLeftovers(const Config& config, const std::string& outbound) {
  RemoveLeftTemporaries(config.data);
  RemoveLeftDotNames(outbound, config.league, config.board);
}

void WriteTableFiles(const std::string& folder, const Packet& table) {
  door::ReplaceFile(JoinPath(folder, kTableTextName), TableText(table));
  door::ReplaceFile(JoinPath(folder, kTableAnsiName), TableAnsi(table));
  door::ReplaceFile(JoinPath(folder, kTableHtmlName), TableHtml(table),
                    JoinPath(folder, kTableJsonName));
  door::ReplaceFile(JoinPath(folder, kTableJsonName), TableJson(table));
}

}  // namespace league
