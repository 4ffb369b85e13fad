// The start-up floor of door_bench: started as the door is (its end of the link on the
// descriptor named by the first argument), it loads the shared libraries the door loads at
// start (it is linked to them whether it calls them or not: bench/CMakeLists.txt), writes
// one byte on the link and waits for the caller to hang up. Nothing else.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const int fd = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string byte = "!";
  if (write(fd, byte.data(), byte.size()) != 1) return 1;
  char ignored;
  while (read(fd, &ignored, 1) > 0) {
  }
  return 0;
}
