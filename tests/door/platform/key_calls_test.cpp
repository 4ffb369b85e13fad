// The key wait's system calls over a real socket, counted under strace (the door's key
// wait in tests/door/key_wait_probe.cpp): a key costs the read that takes it, the write of
// the answer and the one blocking poll. A zero-wait probe before that poll (a poll asking
// the line, a read finding the line empty) shows up here as a fourth call.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string name;
  char key = 0;  // for a read of the caller's socket (descriptor 3) that took one byte
};

// The calls of an `strace -f` log that concern the line: those on the caller's socket
// (descriptor 3) and the polls. The allocator's and the sanitizer runtime's own calls
// (mmap, a pipe to test memory, ...) are no part of the key wait.
std::vector<Call> ReadLog(const std::filesystem::path& path) {
  const std::regex line(R"re(^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+))re");
  const std::regex keyRead(R"re(^3, "(.)", \d+$)re");
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (!std::regex_search(text, match, line)) continue;
    const std::string name = match[1].str();
    const std::string args = match[2].str();
    if (name != "poll" && name != "ppoll" && !args.starts_with("3,")) continue;
    Call call{name};
    std::smatch key;
    if (name == "read" && std::regex_match(args, key, keyRead)) call.key = key[1].str()[0];
    calls.push_back(call);
  }
  return calls;
}

// Reads from `fd` until `received` holds `text` (the door's answer to a key).
bool ReadUntil(int fd, std::string& received, const std::string& text) {
  while (received.find(text) == std::string::npos) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 60'000) <= 0) return false;  // only a door that never answers
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    received.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

TEST(KeyWaitSystemCalls, AKeyCostsItsReadTheAnswersWriteAndOnePoll) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::string dir = (std::filesystem::temp_directory_path() / "tavi-calls-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::filesystem::path log = std::filesystem::path(dir) / "strace.log";
  const std::string probe = std::string(TAVI_BUILD_DIR) + "/key_wait_probe";
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 3);
    // LeakSanitizer cannot run under ptrace; the sanitizer build's other checks still do.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execlp("strace", "strace", "-f", "-qq", "-o", log.c_str(), probe.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  const std::string keys = "abcdef";
  std::string received;
  ASSERT_TRUE(ReadUntil(fds[0], received, "ready;"));  // a key sent earlier would be type-ahead
  for (const char key : keys) {
    ASSERT_EQ(send(fds[0], &key, 1, MSG_NOSIGNAL), 1);
    // The next key goes only once the answer is here: the door is back in its wait.
    ASSERT_TRUE(ReadUntil(fds[0], received, std::string("key ") + key + ";")) << key;
  }
  ASSERT_EQ(send(fds[0], "q", 1, MSG_NOSIGNAL), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  const std::vector<Call> calls = ReadLog(log);
  std::vector<size_t> keyReads;
  std::string keysRead;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].key != 0) {
      keyReads.push_back(i);
      keysRead += calls[i].key;
    }
  }
  ASSERT_EQ(keysRead, keys + "q");
  // From the read of each key to the read of the next one.
  for (size_t k = 0; k + 1 < keyReads.size(); ++k) {
    std::string names;
    for (size_t i = keyReads[k]; i < keyReads[k + 1]; ++i) names += calls[i].name + " ";
    EXPECT_EQ(names, "read sendto poll ") << "key " << keys[k];
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
