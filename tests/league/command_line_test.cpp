// What tavi-league says of a command line it cannot run and of a failed file operation.
#include "league/command_line.h"

#include <gtest/gtest.h>

#include "door/core/error_numbers.h"

namespace league {
namespace {

TEST(LeagueCommandLine, SaysWhatIsWrongWithTheArguments) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{}, "no command given"},
      {{"frob", "x"}, "\"frob\" is no command (keygen, send or receive)"},
      {{"Send", "x"}, "\"Send\" is no command"},
      {{"fr\x1b[2Job", "x"}, "\"fr?[2Job\" is no command"},
      {{"send"}, "send takes one argument, the configuration file"},
      {{"keygen", "a", "b"}, "keygen takes one argument, the key file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsageError(c.args).rfind(c.said, 0), 0u) << UsageError(c.args);
  }
  EXPECT_EQ(UsageError({"receive", "hub.cfg"}), "");
  EXPECT_EQ(UsageError({"keygen", "hub.key"}), "");
}

TEST(LeagueCommandLine, AFailedFileOperationIsSaidOnce) {
  const std::string damaged = "TAVIPLAY.DAT: damaged: line 1 is longer than 275 characters";
  EXPECT_EQ(DoorErrorText(door::DoorError(door::kSubscriptOutOfRange, damaged, damaged)),
            "error 9, Subscript out of range: " + damaged);
  // An EditText that names more than the detail does is kept.
  EXPECT_EQ(DoorErrorText(door::DoorError(door::kFileNotFound, "open", "/bbs/TAVIPLAY.DAT")),
            "error 53, File not found: open (/bbs/TAVIPLAY.DAT)");
  EXPECT_EQ(DoorErrorText(door::DoorError(door::kDiskFull)), "error 61, Disk Full");
}

}  // namespace
}  // namespace league
