// What the league does with files others may have put in its way: the game's player file
// however big or damaged (send reads it with the game's own bounded reader, so a huge
// file neither takes the memory nor holds the game's lock while it is read), and lock
// files (the league's and the game's) that are a second name of another file or another
// user's, which are refused before the ticket counter is written into them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/runtime/errors.h"
#include "league/commands.h"
#include "league/files.h"
#include "league/keys.h"
#include "league_fixture.h"
#include "standings/player_file.h"
#include "testing/harness.h"
#include "testing/memory_limit.h"

namespace league {
namespace {

namespace fs = std::filesystem;
using door::testing::RunHeldToItsMemory;

constexpr int64_t kAt = 1773523805;

// One board of league 7 and its hub's inbound folder, with the fixture keys.
class BoardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"data", "out", "in", "keys", "elsewhere"}) {
      fs::create_directory(dir_.Path() / folder);
    }
    WriteNewKeyFiles(Path("keys/board"), testing::BoardKeys());
    WriteNewKeyFiles(Path("keys/hub"), testing::HubKeys());
    board_ = ParseConfig(
        "role = board\nleague = 7\nboard = 11\nname = Moonlight BBS\ndata = data\n"
        "key = keys/board\noutbound = out\ninbound = in\nhubkey = keys/hub.pub\n",
        Path("board.cfg"));
    dir_.Write("data/TAVIPLAY.DAT", standings::DefaultHeader("0326") + "\r\n");
  }

  std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }

  std::vector<std::string> Outbound() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path() / "out")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  void SendNow() {
    Send(board_, {kAt, "2026-03"}, {[](const std::string&) {}, [](const std::string&) {}});
  }

  door::testing::TempWorkDir dir_;
  Config board_;
};

// A player file beyond what the game may hold is the game's damaged file, error 9 with the
// game's record, and no packet goes out; one of 1 GiB (sparse: no disk space) is found
// damaged in a child held to 64 MB more than it has, so send never takes it whole.
TEST_F(BoardFiles, SendReadsThePlayerFileNoFurtherThanItsBounds) {
  const std::string header = standings::DefaultHeader("0326") + "\r\n";
  const std::string record = standings::NewRecord("ANN LEE") + "\r\n";
  std::string fiftyOneRecords;
  for (int i = 0; i < 51; ++i) fiftyOneRecords += record;
  const struct {
    const char* what;
    std::string start;
    uintmax_t size;  // 0: as written
    const char* damage;
  } cases[] = {
      {"1 GiB of zeros after the header", header, uintmax_t{1} << 30,
       "line 2 is longer than 275 characters"},
      {"a record of 276 characters", header + standings::NewRecord("ANN LEE") + "0\r\n", 0,
       "line 2 is longer than 275 characters"},
      {"51 records", header + fiftyOneRecords, 0, "more than 51 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("data/TAVIPLAY.DAT", c.start);
    if (c.size != 0) fs::resize_file(Path("data/TAVIPLAY.DAT"), c.size);
    const std::string expected = std::string("TAVIPLAY.DAT: damaged: ") + c.damage;
    const std::string problem = RunHeldToItsMemory([&]() -> std::string {
      try {
        SendNow();
        return "send went on";
      } catch (const door::DoorError& error) {
        if (error.Number() != door::kSubscriptOutOfRange) {
          return "error " + std::to_string(error.Number()) + ", not 9";
        }
        if (error.EditText() != expected) return "the record would name " + error.EditText();
      }
      return "";
    });
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(Outbound().empty());
    EXPECT_FALSE(fs::exists(Path("data/TAVILEAG.SEQ")));  // no sequence number used up
  }
  // Just inside the bounds: 50 records are sent.
  dir_.Write("data/TAVIPLAY.DAT", header + fiftyOneRecords.substr(record.size()));
  SendNow();
  EXPECT_EQ(Outbound().size(), 1u);
  if (!door::testing::kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "ran without a memory limit (sanitizer build)";
  }
}

// A lock file with a second name (a hard link to someone's file elsewhere) or of another
// owner would get its first 20 bytes overwritten by the ticket counter: send and receive
// refuse it as error 64 with the refusal as the record, before anything else is done, and
// the file keeps its bytes. The game's lock is taken by send only.
TEST_F(BoardFiles, ALockFileWithASecondNameOrAnotherOwnerIsRefused) {
  const std::string before = "someone else's file, not a lock\n";
  constexpr uid_t kOtherUser = 4242;
  const struct {
    const char* lock;
    bool receiveTakesIt;
  } locks[] = {{"TAVILEAG.LCK", true}, {"TAVIPLAY.LCK", false}};
  bool ownerRan = false;
  for (const auto& l : locks) {
    for (const bool link : {true, false}) {
      SCOPED_TRACE(std::string(l.lock) + (link ? " as a hard link" : " of another owner"));
      const std::string lock = Path(std::string("data/") + l.lock);
      const std::string victim = link ? Path("elsewhere/victim.txt") : lock;
      fs::remove(lock);
      dir_.Write(link ? "elsewhere/victim.txt" : std::string("data/") + l.lock, before);
      if (link) {
        fs::create_hard_link(victim, lock);
      } else if (chown(lock.c_str(), kOtherUser, static_cast<gid_t>(-1)) != 0) {
        continue;  // not root: the owner's cases cannot be set up
      } else {
        ownerRan = true;
      }
      const std::string refusal =
          lock + (link ? ": 2 links to one file, not written to"
                       : ": owned by uid 4242, not by this user (uid " + std::to_string(geteuid()) +
                             "), not written to");
      const door::testing::Raised sent = door::testing::RaisedBy([&] { SendNow(); });
      EXPECT_EQ(sent.number, door::kBadFileName);
      EXPECT_EQ(sent.editText, refusal);
      if (l.receiveTakesIt) {
        const door::testing::Raised received = door::testing::RaisedBy([&] {
          Receive(board_, {kAt, "2026-03"}, {[](const std::string&) {}, [](const std::string&) {}});
        });
        EXPECT_EQ(received.number, door::kBadFileName);
        EXPECT_EQ(received.editText, refusal);
      }
      EXPECT_EQ(dir_.Read(link ? "elsewhere/victim.txt" : std::string("data/") + l.lock), before);
      EXPECT_TRUE(Outbound().empty());
      fs::remove(lock);
      fs::remove(victim);
    }
  }
  // With the lock files the league's own again, send goes on.
  SendNow();
  EXPECT_EQ(Outbound().size(), 1u);
  if (!ownerRan)
    GTEST_SKIP() << "cannot give a file to another owner here (not root); the links ran";
}

}  // namespace
}  // namespace league
