// One caller plays on one node at a time. While a call runs, its node holds an
// open-file-description write lock on one byte of TAVINODE.LCK, at an offset drawn from
// the caller's name as the player file keys it (upper-cased, 20 characters). The kernel
// lets the lock go when the node's process ends, however it ends, so a crashed or killed
// node never keeps its caller out. Byte ranges past the end of a file can be locked:
// the lock file stays empty.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {
class DoorContext;
}

namespace standings {

inline constexpr const char* kCallerLockFileName = "TAVINODE.LCK";

// The byte of the lock file that stands for a caller: a 64-bit FNV-1a hash of the name
// as the player file keys it, cut to 62 bits (any offset a file lock may name).
int64_t CallerLockOffset(std::string_view userName);

// The caller's hold on their node, for the length of the call.
class CallerNode {
 public:
  CallerNode() = default;
  ~CallerNode();
  CallerNode(const CallerNode&) = delete;
  CallerNode& operator=(const CallerNode&) = delete;

  // Takes the byte of ctx.UserName; false when another node holds it (the caller is
  // playing there). A lock file that cannot be opened raises its numbered error; a lock
  // error is retried like every other.
  bool Take(door::DoorContext& ctx);
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// What a second node of a playing caller shows before the farewell: "You are already
// playing on another node." for three seconds. The files are not touched.
void ShowAlreadyPlaying(door::DoorContext& ctx);

}  // namespace standings
