// One caller, one node: the per-caller lock is held for the call, keyed by the name as
// the player file compares names, and let go with the node.
#include "standings/caller_node.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "door/core/util.h"
#include "door/runtime/errors.h"
#include "testing/harness.h"

namespace standings {
namespace {

// Two nodes in one test process: open file description locks of two descriptions
// conflict even within one process, as those of two processes do.
class CallerNodeTest : public ::testing::Test {
 protected:
  door::testing::Scenario first;
  door::testing::Scenario second{first.clock.Now()};

  void SetUp() override {
    // Both nodes work in the first scenario's directory.
    ASSERT_EQ(chdir(first.dir.Path().c_str()), 0);
  }
  void Callers(const std::string& one, const std::string& other) {
    first.ctx.UserName = door::LeftJustify(one, 20);
    second.ctx.UserName = door::LeftJustify(other, 20);
  }
};

TEST_F(CallerNodeTest, ASecondNodeOfTheSameCallerIsKeptOutUntilTheFirstLetsGo) {
  const struct {
    const char* first;
    const char* second;
    bool sameCaller;
  } cases[] = {
      {"Tom Jones", "Tom Jones", true},
      {"Tom Jones", "TOM jONES", true},     // the player file folds a to z
      {"Tom Jones", "Tom Jones   ", true},  // a name is its 20-character field
      {"Tom Jones", "Tom Jonas", false},
      {"Tom Jones", " Tom Jones", false},  // a different record, too
  };
  for (const auto& c : cases) {
    Callers(c.first, c.second);
    const std::string label = std::string(c.first) + " / " + c.second;
    auto held = std::make_unique<CallerNode>();
    ASSERT_TRUE(held->Take(first.ctx)) << label;
    CallerNode other;
    EXPECT_EQ(other.Take(second.ctx), !c.sameCaller) << label;
    held.reset();  // the first node ends
    if (c.sameCaller) {
      EXPECT_TRUE(other.Take(second.ctx)) << label << ": not let in after";
    }
  }
  struct stat info {};
  ASSERT_EQ(stat(kCallerLockFileName, &info), 0);
  EXPECT_EQ(info.st_size, 0) << "the lock file grows";
}

TEST_F(CallerNodeTest, ALinkInPlaceOfTheLockFileIsRefused) {
  const std::string elsewhere = "/tmp/tavi-node-lock-elsewhere-" + std::to_string(getpid());
  ASSERT_EQ(symlink(elsewhere.c_str(), kCallerLockFileName), 0);
  Callers("Tom", "Tom");
  CallerNode node;
  try {
    node.Take(first.ctx);
    ADD_FAILURE() << "the link was followed";
  } catch (const door::DoorError& error) {
    EXPECT_EQ(error.Number(), 64);
  }
  struct stat info {};
  EXPECT_NE(lstat(elsewhere.c_str(), &info), 0) << "created through the link";
}

}  // namespace
}  // namespace standings
