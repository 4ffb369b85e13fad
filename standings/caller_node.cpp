// The per-caller node lock.
#include "standings/caller_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "door/core/error_numbers.h"
#include "door/core/util.h"
#include "door/files/data_file.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/lock_retry.h"
#include "door/runtime/output.h"
#include "standings/player_file.h"

namespace standings {
namespace {

constexpr mode_t kNewLockFileMode = 0666;  // less the umask, like the other lock files
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int kBlack = 0;
constexpr int kLightGreen = 10;

}  // namespace

int64_t CallerLockOffset(std::string_view userName) {
  const std::string key = RecordName(door::LeftJustify(userName, kNameLength));
  uint64_t hash = kFnvOffsetBasis;
  for (const char c : key) {
    // The cast keeps bytes above 127 positive; where char is signed they would otherwise flip the
    // upper bits of the hash too, and the offset would depend on the platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  // The shift leaves at most 2^62 - 1, so the offset is never negative and the end of the one-byte
  // range still fits a signed 64-bit file position.
  return static_cast<int64_t>(hash >> 2);
}

CallerNode::~CallerNode() {
  if (fd_ >= 0) close(fd_);  // the kernel lets the byte go with the description
}

bool CallerNode::Take(door::DoorContext& ctx) {
  if (fd_ >= 0) return true;
  return door::WithLockRetry(ctx, [&] {
    ctx.EditText = kCallerLockFileName;
    const int fd = door::OpenDataFile(kCallerLockFileName, O_RDWR | O_CREAT, kNewLockFileMode);
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = CallerLockOffset(ctx.UserName);
    request.l_len = 1;
    request.l_pid = 0;  // required for open file description locks
    int err = 0;
    // F_OFD_SETLK does not wait for a holder. A signal only repeats the request, and err goes back
    // to 0 first so that a later success is not taken for a failure.
    while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
      err = errno;
      if (err != EINTR) break;
      err = 0;
    }
    if (err == 0) {
      // Kept only once the lock is granted, so Held and the destructor never see a descriptor
      // without it.
      fd_ = fd;
      return true;
    }
    close(fd);
    if (err == EAGAIN || err == EACCES) return false;  // held by the caller's other node
    door::RaiseErrno(err, kCallerLockFileName);
  });
}

void ShowAlreadyPlaying(door::DoorContext& ctx) {
  door::ClearScreen(ctx, kBlack);
  door::PrintAt(ctx, "You are already playing on another node.", kLightGreen, kBlack, 11, 21);
  door::Pause(ctx, 3);
}

}  // namespace standings
