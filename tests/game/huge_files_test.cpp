// Whole calls over data files of 2 GB (sparse: they cost no disk space), run in a child
// process whose address space is held to what it already has plus 64 MB: a reader that
// took such a file whole could not get the memory (error 7, the call lost with its hand),
// while the bounded readers read no further than what the files may hold and the call
// ends as it would on a small damaged file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "door/runtime/errors.h"
#include "game_fixture.h"
#include "standings/player_file.h"

namespace game {
namespace {

using testing::DeckOf;
using testing::GameTest;

constexpr uintmax_t kHugeFile = uintmax_t{2} << 30;
constexpr size_t kHeadroom = size_t{64} << 20;

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a
// sanitizer build cannot hold a process to a small address space; there the calls run
// without the limit (the readers' bounds are proved by the bytes they read, in
// tests/door/files/file_ops_test.cpp).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// The address space of this process now, in bytes (/proc/self/statm, in pages).
size_t AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Runs `body` in a child process held to its present address space plus 64 MB (where a
// limit can be set); returns what the body found wrong, "" when nothing.
std::string RunHeldToItsMemory(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(channel[0]);
    std::string problem;
    if (kAddressSpaceCanBeLimited) {
      const size_t inUse = AddressSpaceInUse();
      const rlimit limit{inUse + kHeadroom, inUse + kHeadroom};
      if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0) problem = "the limit was not set";
    }
    if (problem.empty()) {
      try {
        problem = body();
      } catch (const std::bad_alloc&) {
        problem = "out of memory (error 7)";
      } catch (const std::exception& error) {
        problem = std::string("an exception: ") + error.what();
      }
    }
    if (write(channel[1], problem.data(), problem.size()) < 0) _exit(2);
    _exit(problem.empty() ? 0 : 1);
  }
  close(channel[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, n);
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "the child was lost";
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0 && problem.empty()) return "the child failed";
  return problem;
}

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
