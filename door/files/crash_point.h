// Crash points for the crash tests: in a build with the TAVI_CRASH_POINTS option, a
// process stops dead (SIGKILL to itself) at a chosen step of a file write, so that a
// test lands its kill at each step of each write path, on any machine and any disk.
// Without the option every call below is an empty inline function and costs nothing.
//
// The step and its occurrence come from the environment:
//   TAVI_CRASH_AT=STEP[:N[:NAME]]   die at the Nth (default 1st) time STEP is reached,
//                                   counting only writes of files named NAME when given
//   TAVI_CRASH_REPORT=FILE          before dying, append "STEP PATH\n" to FILE
#pragma once

#include <string_view>

namespace door {

// The steps, in the order a write reaches them.
enum class CrashStep {
  // A durable replace (ReplaceFile).
  TempCreated,  // the temporary exists, empty
  HalfWritten,  // the first half of the new contents is in the temporary
  Written,      // all of it is
  Synced,       // the temporary is on the disk and closed
  Renamed,      // the temporary has replaced the old file
  DirSynced,    // the rename is on the disk
  // An append (AppendToFile).
  AppendOpened,   // the file is open for appending, nothing written
  AppendWritten,  // the record is written, the file not yet closed
  // A removal.
  Removed,  // the file is unlinked, its folder not yet flushed
};

// The name of a step in TAVI_CRASH_AT: "temp-created", "half-written", "written",
// "synced", "renamed", "dir-synced", "append-opened", "append-written", "removed".
std::string_view CrashStepName(CrashStep step);

#ifdef TAVI_CRASH_POINTS
inline constexpr bool kCrashPointsBuilt = true;
// Kills the process when the environment chose this step (and occurrence) for `path`.
void CrashPoint(CrashStep step, std::string_view path);
#else
inline constexpr bool kCrashPointsBuilt = false;
inline void CrashPoint(CrashStep, std::string_view) {}
#endif

}  // namespace door
