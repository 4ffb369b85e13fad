// The secret key: held in memory that libsodium locks and wipes, and a key file whose
// halves disagree refused with the file's name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "league/files.h"
#include "league_fixture.h"
#include "testing/harness.h"

namespace league {
namespace {

// The kibibytes of this process's memory locked into RAM, from /proc/self/status.
long LockedKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(SecretKeys, AreHeldInLockedMemoryWhileTheyLive) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer makes mlock() do nothing";
#endif
  struct rlimit limit {};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0 ||
      limit.rlim_cur < static_cast<rlim_t>(4 * sysconf(_SC_PAGESIZE))) {
    GTEST_SKIP() << "this process may lock no memory (RLIMIT_MEMLOCK)";
  }
  const long before = LockedKiB();
  ASSERT_GE(before, 0) << "no VmLck line in /proc/self/status";
  {
    const KeyPair pair = testing::BoardKeys();
    EXPECT_GT(LockedKiB(), before);
  }
  EXPECT_EQ(LockedKiB(), before);  // freed, and so unlocked, with the key
}

TEST(SecretKeys, AFileWhoseHalvesDisagreeIsRefusedByName) {
  door::testing::TempWorkDir dir;
  const std::string path = (dir.Path() / "board.key").string();
  std::string text = SecretKeyText(testing::BoardKeys().secretKey);
  text[text.size() - 2] = text[text.size() - 2] == '0' ? '1' : '0';  // the public half's last digit
  dir.Write("board.key", text);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  try {
    LoadSecretKey(path);
    ADD_FAILURE() << "a secret key whose halves differ was used";
  } catch (const LeagueError& error) {
    EXPECT_EQ(std::string(error.what()),
              path + ": the secret key file is damaged (its halves differ)");
  }
}

}  // namespace
}  // namespace league
