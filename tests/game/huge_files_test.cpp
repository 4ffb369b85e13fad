// Whole calls over data files of 2 GB (sparse: they cost no disk space), run in a child
// process whose address space is held to what it already has plus 64 MB: a reader that
// took such a file whole could not get the memory (error 7, the call lost with its hand),
// while the bounded readers read no further than what the files may hold and the call
// ends as it would on a small damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/runtime/errors.h"
#include "game_fixture.h"
#include "standings/player_file.h"
#include "testing/memory_limit.h"

namespace game {
namespace {

using door::testing::kAddressSpaceCanBeLimited;
using door::testing::RunHeldToItsMemory;
using testing::DeckOf;
using testing::GameTest;

constexpr uintmax_t kHugeFile = uintmax_t{2} << 30;

class HugeFileCall : public GameTest {
 protected:
  void Huge(const std::string& name, const std::string& start) {
    dir.Write(name, start);
    std::filesystem::resize_file(name, kHugeFile);
  }
};

// The perfect hand with a wager: the round says there is no question, the hand
// is recorded at its own score, and the record names the damaged file.
TEST_F(HugeFileCall, AHugeQuestionFileLeavesTheWagerUnaskedAndTheHandRecorded) {
  Huge("TAVIEVNT.DAT", "");
  decks.push_back(DeckOf({2, 5, 9, 10, 11, 20, 30, 40, 45, 1}, {50}));
  Type("x");
  Type("\rJ");
  Type("Y");
  Type("50\r");
  Type("N");  // no other hand
  Type("k");  // the scoreboard
  const std::string problem = RunHeldToItsMemory([&]() -> std::string {
    const int status = RunCall();
    if (status != 0) return "the call ended with status " + std::to_string(status);
    if (link->Sent().find("No question today -") == std::string::npos) {
      return "the caller was not told that no question comes";
    }
    if (DaySlot(10) != "1 455") return "the day slot holds \"" + DaySlot(10) + "\", not 1 455";
    const std::string log = dir.Read("ERROR.LOG");
    if (log.find(" 9  - Subscript out of range.\r\n"
                 "TAVIEVNT.DAT: damaged: line 1 is longer than 255 characters\r\n") ==
        std::string::npos) {
      return "ERROR.LOG holds no record of the damaged file: " + log;
    }
    return "";
  });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(std::filesystem::file_size("TAVIEVNT.DAT"), kHugeFile);
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "ran without a memory limit (sanitizer build)";
}

// A player file of a header and 2 GB of zeros is a damaged file: error 9 at the start of
// the call, and the file is left as it is (never reset, never rewritten).
TEST_F(HugeFileCall, AHugePlayerFileIsADamagedFileAndIsLeftAsItIs) {
  Huge("TAVIPLAY.DAT", standings::DefaultHeader("0326") + "\r\n");
  Type("x");
  const std::string problem = RunHeldToItsMemory([&]() -> std::string {
    try {
      RunCall();
      return "the call went on";
    } catch (const door::DoorError& error) {
      if (error.Number() != 9) return "error " + std::to_string(error.Number()) + ", not 9";
      if (error.EditText() != "TAVIPLAY.DAT: damaged: line 2 is longer than 275 characters") {
        return "the record would name " + error.EditText();
      }
    }
    return "";
  });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(std::filesystem::file_size("TAVIPLAY.DAT"), kHugeFile);
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "ran without a memory limit (sanitizer build)";
}

}  // namespace
}  // namespace game
