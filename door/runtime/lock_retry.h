// The error handler's lock retry: a sharing or locking conflict is retried after one
// second, at most 51 times in a run.
#pragma once

#include "door/core/error_numbers.h"

namespace door {

class DoorContext;

// Runs `step`; a lock error is retried after "LOCK RETRY n" on row 25 and a one-second
// Pause, at most 51 retries per run counted together for all steps; any other error, a
// permission failure with a lock error's number (DoorError::IsLockConflict), or the 52nd
// lock error, propagates (and so reaches the fatal path in RunDoorProgram).
// `step` must be safe to run again from its start.
template <class Step>
auto WithLockRetry(DoorContext& ctx, Step&& step) -> decltype(step());
// The non-template part of the retry: returns normally when the error may be retried
// (after showing the note and pausing), rethrows otherwise.
void RetryOrRethrow(DoorContext& ctx, const DoorError& error);

template <class Step>
auto WithLockRetry(DoorContext& ctx, Step&& step) -> decltype(step()) {
  for (;;) {
    try {
      return step();
    } catch (const DoorError& error) {
      RetryOrRethrow(ctx, error);
    }
  }
}

}  // namespace door
