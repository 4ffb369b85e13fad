#include "door/lock_retry.h"

#include "door/context.h"
#include "door/input.h"
#include "door/screen_write.h"
#include "door/util.h"

namespace door {
namespace {

constexpr int kMaxLockRetries = 51;  // the 52nd lock error of a run is fatal

}  // namespace

void RetryOrRethrow(DoorContext& ctx, const DoorError& error) {
  if (!IsLockError(error.Number()) || ctx.lockRetries >= kMaxLockRetries) throw error;
  ++ctx.lockRetries;
  // On the local screen only, in whatever colours the screen was last written in.
  PrintLocal(ctx, "LOCK RETRY  " + NumberText(ctx.lockRetries) + " ", ctx.screen.CurrentFg(),
             ctx.screen.CurrentBg(), 25, 1);
  Pause(ctx, 1);
}

}  // namespace door
