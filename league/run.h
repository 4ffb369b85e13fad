// What every run of tavi-league's commands shares: the league's lock, the keys its
// configuration names, the state file (read, and mended when it holds a number beyond
// the clock), what killed runs left, and the league table's files.
#pragma once

#include <string>

#include "door/files/file_ops.h"
#include "league/commands.h"
#include "league/config.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/state.h"

namespace league {

std::string DataPath(const Config& config, const std::string& name);

// The exclusive lock of the league's own files, held for the whole run; the data folder
// is made when missing.
door::FileLock LeagueLock(const Config& config);

// The keys of the configuration; a failure names the line that gave the file.
SecretKey SecretKeyOf(const Config& config);
PublicKey PublicKeyAt(const Config& config, const std::string& path, int line);

// The state file of the data folder; a number in it beyond the clock is mended, said in
// the log and written back at once, so it is said once.
State LoadState(const Config& config, const Now& now, const Messages& messages);

// Removes the temporaries of the league's files left in the data folder by killed runs,
// and this system's dot-named packets left in `outbound`.
void RemoveLeftovers(const Config& config, const std::string& outbound);

// Replaces TAVILEAG.TXT, .ANS, .HTM and .JSON of the data folder by a table's. The JSON
// table, the one that carries the packet's sequence, is replaced last: whoever reads a
// sequence there finds the text and ANSI tables and the page of that packet already in
// place. A new page takes the JSON table's permission bits and group, so that a web
// server already reading the one reads the other.
void WriteTableFiles(const std::string& folder, const Packet& table);

}  // namespace league
