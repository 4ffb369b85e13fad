// A league in one temporary folder for the commands' tests: two boards (11 and 12) and
// their hub (1), the fixture keys, each board's player file of March 2026, and what the
// tests look at afterwards (the files of a folder, the rows a table shows, the league
// packets waiting for a member).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "league/commands.h"
#include "league/config.h"
#include "league/files.h"
#include "league/packet.h"
#include "league_fixture.h"
#include "standings/player_file.h"
#include "testing/harness.h"

namespace league::testing {

namespace fs = std::filesystem;

// The configurations of the league whose folders are under `root`.
inline Config HubConfigAt(const fs::path& root, const std::string& extra = "") {
  return ParseConfig(
      "role = hub\nleague = 7\nboard = 1\nname = League Hub\ndata = hub/data\n"
      "key = keys/hub\noutbound = hub/%BOARD%/out\ninbound = hub/%BOARD%/in\n"
      "member = 11 keys/b11.pub\nmember = 12 keys/b12.pub\n" +
          extra,
      (root / "hub.cfg").string());
}
inline Config BoardConfigAt(const fs::path& root, int board, const std::string& name,
                            const std::string& key) {
  const std::string b = "b" + std::to_string(board);
  const std::string number = std::to_string(board);
  return ParseConfig("role = board\nleague = 7\nboard = " + number + "\nname = " + name +
                         "\ndata = " + b + "/data\nkey = " + key + "\noutbound = hub/" + number +
                         "/in\ninbound = hub/" + number + "/out\nhubkey = keys/hub.pub\n",
                     (root / (b + ".cfg")).string());
}

// The messages of a run as tavi-league gives them: log lines appended to TAVILEAG.LOG in
// the data folder (a write with crash points of its own), the rest dropped.
inline Messages LoggingTo(const Config& config) {
  const std::string log = JoinPath(config.data, kLogName);
  return {[](const std::string&) {},
          [log](const std::string& line) { door::AppendToFile(log, line + "\n"); }};
}

class LeagueRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"b11", "b11/data", "b12", "b12/data", "hub", "keys"}) {
      fs::create_directory(dir_.Path() / folder);
    }
    WriteKey("keys/b11", BoardKeys());
    WriteKey("keys/b12", FixtureKeys(51));
    WriteKey("keys/hub", HubKeys());
    WriteKey("keys/stranger", StrangerKeys());
    board11_ = BoardConfigAt(dir_.Path(), 11, "Moonlight BBS", "keys/b11");
    board12_ = BoardConfigAt(dir_.Path(), 12, "Sunny Side", "keys/b12");
    hub_ = HubConfigAt(dir_.Path());
    PlayerFile("b11", {{"ANN LEE", 300}, {"CY DEE", 100}});
    PlayerFile("b12", {{"BOB RAY", 450}});
  }

  void WriteKey(const std::string& path, const KeyPair& pair) {
    WriteNewKeyFiles((dir_.Path() / path).string(), pair);
  }

  // Each player scores on a day of their own, so each holds one daily high (+100).
  void PlayerFile(const std::string& board,
                  const std::vector<std::pair<std::string, int>>& players) {
    standings::PlayerFile file{standings::DefaultHeader("0326"), {}};
    int day = 1;
    for (const auto& [name, total] : players) {
      file.records.push_back(standings::ReplaceDaySlot(
          standings::NewRecord(name), day++, "1", door::RightJustify(std::to_string(total), 4)));
    }
    dir_.Write(board + "/data/TAVIPLAY.DAT", standings::FormatPlayerFile(file));
  }

  Messages Collect() {
    return {[this](const std::string& text) { reports_.push_back(text); },
            [this](const std::string& line) { logs_.push_back(line); }};
  }

  std::vector<std::string> Files(const std::string& folder) const {
    return FilesAt(dir_.Path(), folder);
  }
  static std::vector<std::string> FilesAt(const fs::path& root, const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(root / folder)) return names;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& path) const { return dir_.Read(path); }
  // Writes a file, making its folders first.
  void Put(const std::string& path, const std::string& bytes) const {
    fs::create_directories((dir_.Path() / path).parent_path());
    dir_.Write(path, bytes);
  }

  // Every file of the hub's data folder and the members' outbound folders, but the lock
  // files (a lock keeps the number of the next in its line there, however it ends).
  std::map<std::string, std::string> HubFiles() const {
    std::map<std::string, std::string> files;
    for (const char* folder : {"hub/data", "hub/11/out", "hub/12/out"}) {
      for (const std::string& name : Files(folder)) {
        if (name.ends_with(".LCK")) continue;
        files[std::string(folder) + "/" + name] = Read(std::string(folder) + "/" + name);
      }
    }
    return files;
  }

  void SendBoth(int64_t at) {
    Send(board11_, {at, "2026-03"}, Collect());
    Send(board12_, {at, "2026-03"}, Collect());
  }

  // The rows a TAVILEAG.JSON shows: "board name net" a row.
  static std::vector<std::string> RowsOfJson(const std::string& json) {
    std::vector<std::string> rows;
    for (size_t at = json.find("{\"rank\""); at != std::string::npos;
         at = json.find("{\"rank\"", at + 1)) {
      const std::string row = json.substr(at, json.find('}', at) - at);
      const auto field = [&](const std::string& key) {
        const size_t start = row.find("\"" + key + "\": ") + key.size() + 4;
        return row.substr(start, row.find_first_of(",}", start) - start);
      };
      rows.push_back(field("board") + " " + field("name") + " " + field("net"));
    }
    return rows;
  }
  std::vector<std::string> Shown(const std::string& data) const {
    return RowsOfJson(Read(data + "/TAVILEAG.JSON"));
  }

  // The rows of a league packet: "board name net" a row, as Shown gives them.
  static std::vector<std::string> RowsOf(const Packet& packet) {
    std::vector<std::string> rows;
    for (const PlayerRow& row : packet.players) {
      rows.push_back(std::to_string(row.board) + " \"" + row.name + "\" " +
                     std::to_string(row.net));
    }
    return rows;
  }

  // The league packets of the hub waiting in a member's outbound folder under `root`.
  static std::vector<std::string> LeaguePacketsAt(const fs::path& root, int board) {
    std::vector<std::string> names;
    for (const std::string& name : FilesAt(root, "hub/" + std::to_string(board) + "/out")) {
      if (name.starts_with("tavi-7-1-")) names.push_back(name);
    }
    return names;
  }

  door::testing::TempWorkDir dir_;
  Config board11_, board12_, hub_;
  std::vector<std::string> reports_, logs_;
};

// The rows of both boards' player files, as every table of the league shows them.
inline const std::vector<std::string>& BothBoardsRows() {
  static const std::vector<std::string> rows = {"12 \"BOB RAY\" 550", "11 \"ANN LEE\" 400",
                                                "11 \"CY DEE\" 200"};
  return rows;
}

}  // namespace league::testing
