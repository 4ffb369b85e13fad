// The league's files and folders: packets read within their bound, written under a
// dot-name and renamed (a mailer sends no dot-name, so never half a packet), moved aside
// into the bad folder; key files; the state file of sequence numbers; the log.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"

namespace league {

// A failure the command cannot go on from (a folder it cannot write, a key it cannot
// read); what() says what and where.
class LeagueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kLockName = "TAVILEAG.LCK";
inline constexpr const char* kLogName = "TAVILEAG.LOG";
inline constexpr const char* kBadFolderName = "bad";

std::string JoinPath(const std::string& folder, const std::string& name);

// "tavi-<league>-<board>-<sequence>.tlp".
std::string PacketFileName(int league, int board, int64_t sequence);
// A name receive takes: "tavi-*.tlp", or that with a mailer's ".<digits>" added to keep
// two files of one name apart; never a dot-name.
bool IsPacketFileName(const std::string& name);
// The packet files of a folder, sorted by name; none when the folder is not there yet.
std::vector<std::string> PacketFilesIn(const std::string& folder);
// The names in a folder that begin with `prefix` and end with `suffix`, sorted.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix);

// The bytes of a file when it is a regular file (not a link) of at most `maxBytes`;
// otherwise nullopt and `why` says why ("over its size bound ..."); `missing` (when
// given) tells whether nothing was there.
std::optional<std::string> ReadBounded(const std::string& path, size_t maxBytes, std::string& why,
                                       bool* missing = nullptr);
// Writes `bytes` to "<folder>/.<name>", flushes it to the disk and renames it to
// "<folder>/<name>" (never over an existing file), then flushes the folder. The folder
// is made when missing.
void WriteDotNamed(const std::string& folder, const std::string& name, const std::string& bytes);
// Moves `<folder>/<name>` into the folder "bad" beside `folder` (made when missing),
// under its own name or, when that is taken, with ".N" added, N one past the highest
// there; returns where.
std::string MoveAside(const std::string& folder, const std::string& name);
// Removes a file (a missing one is no failure); SyncFolder makes it last.
void RemovePacket(const std::string& path);
// Flushes a folder's entries to the disk.
void SyncFolder(const std::string& folder);
// Makes a folder, and the folders above it, when missing.
void MakeFolder(const std::string& folder);

// The sequence in a packet file name of `league` and `board`
// ("tavi-7-1-1773523900.tlp"); nullopt for any other name.
std::optional<int64_t> PacketSequenceOf(const std::string& name, int league, int board);
// Removes from `folder` the packet files of `league` and `board` with a lower sequence:
// the older packets, unsent still, that a newer one replaces.
void RemoveOlderPackets(const std::string& folder, int league, int board, int64_t sequence);

// What killed runs of this system left; the caller holds the league's lock, so no run
// is writing them. In an outbound folder, its dot-named packets (".tavi-7-1-*.tlp" of
// league 7 and board 1); in the data folder, the temporaries of the league's replaced
// files ("TAVILEAG.SEQ.tmp.PID.N", "snapshot-11-2026-03.tlp.tmp.PID.N").
void RemoveLeftDotNames(const std::string& folder, int league, int board);
void RemoveLeftTemporaries(const std::string& folder);

// A path or name as messages show it: every byte outside printable ASCII (a control
// byte a mailer or a local user put in a file's name) written as \xHH, so that none
// reaches the sysop's terminal or the log raw. Printable text is left as it is.
std::string Shown(std::string_view text);

// keygen: the secret key in `path` (created new, mode 600) and the public key in
// `path`.pub (created new); an existing file of either name is never overwritten.
void WriteNewKeyFiles(const std::string& path, const KeyPair& pair);
// A secret key file: a regular file that no one but its owner may read or write.
SecretKey LoadSecretKey(const std::string& path);
PublicKey LoadPublicKey(const std::string& path);

}  // namespace league
