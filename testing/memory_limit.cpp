// A test body in a child process with a bounded address space.
#include "testing/memory_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

namespace door::testing {
namespace {

// The address space of this process now, in bytes (/proc/self/statm, in pages).
size_t AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  // 0 means the size could not be read, and the caller treats it as a failed limit. 1,000 pages of
  // 4,096 bytes give 4,096,000.
  return read == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

std::string RunHeldToItsMemory(const std::function<std::string()>& body, size_t headroom) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(channel[0]);
    std::string problem;
    if (kAddressSpaceCanBeLimited) {
      const size_t inUse = AddressSpaceInUse();
      const rlimit limit{inUse + headroom, inUse + headroom};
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
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(problem.empty() ? 0 : 1);
  }
  // While the parent holds a write end, read never reports the end and the loop below would not
  // stop.
  close(channel[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    problem.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  // Waiting comes after reading, because a child whose text overfills the pipe blocks in write
  // until someone reads.
  if (waitpid(child, &status, 0) != child) return "the child was lost";
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  // Without this, a child that failed without a text would look like a success.
  if (WEXITSTATUS(status) != 0 && problem.empty()) return "the child failed";
  return problem;
}

}  // namespace door::testing
