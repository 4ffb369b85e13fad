#include "door/runtime/lock_retry.h"

#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/screen_write.h"

namespace door {
namespace {

constexpr int kMaxLockRetries = 51;  // the 52nd lock error of a run is fatal

}  // namespace

void RetryOrRethrow(DoorContext& ctx, const DoorError& error) {
  // A permission failure (EACCES, EPERM, EROFS) stays as it is: retrying it would only
  // keep the caller waiting for the fatal path.
  if (!error.IsLockConflict() || ctx.lockRetries >= kMaxLockRetries) throw error;
  ++ctx.lockRetries;
  // On the local screen only, in whatever colours the screen was last written in.
  PrintLocal(ctx, "LOCK RETRY  " + NumberText(ctx.lockRetries) + " ", ctx.screen.CurrentFg(),
             ctx.screen.CurrentBg(), 25, 1);
  Pause(ctx, 1);
}

}  // namespace door
