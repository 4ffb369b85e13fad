// Test doubles for scenario tests: a virtual clock, a fake caller link, a fake local
// console and a scripted waiter that delivers keys only while the door waits for one,
// all in a temporary working directory. No real sleeping; time moves only in waits.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "door/core/caller_keys.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/link.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"

namespace door::testing {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(WallTime start);
  WallTime Now() const override;
  // The local wall time less the offset from UTC (SetUtcOffsetMinutes; 0 at first).
  int64_t UtcSeconds() const override;
  int64_t MonotonicMs() const override { return monotonicMs_; }
  void AdvanceMs(int64_t ms);
  // Moves the wall clock (not the monotonic timer), e.g. to set the date back.
  void SetWall(WallTime t);
  // The local time zone: local time is UTC plus `minutes` (east of Greenwich positive).
  void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }

 private:
  int64_t wallMsSinceEpoch_ = 0;  // local wall time as ms since 1970 (UTC arithmetic)
  int utcOffsetMinutes_ = 0;
  int64_t monotonicMs_ = 1'000'000;
};

class FakeLink final : public CallerLink {
 public:
  void ComSendText(std::string_view bytes) override;
  void ComFlushInput() override;
  bool ComCharsWaiting() override;
  int ComReadChar() override;
  bool ComCarrierLost() override { return carrierLost_; }
  void ComClose() override;
  bool IsOpen() const override { return open_; }
  CallerKeyReader* Keys() override { return &keys_; }

  // Test side.
  void Deliver(std::string_view bytes);  // bytes from the caller
  // From now on delivered bytes pass the key reader as on a real line (escape sequences,
  // a lone Escape timed by the door's clock, UTF-8 keys, cursor reports); before, every
  // byte arrives as it is.
  void ReadKeysAsALine() { readKeys_ = true; }
  void DropCarrier() { carrierLost_ = true; }
  const std::string& Sent() const { return sent_; }  // every byte sent while open
  void ClearSent() { sent_.clear(); }
  int CloseCount() const { return closeCount_; }
  size_t FlushedBytes() const { return flushed_; }  // caller bytes thrown away by flushes

 private:
  std::deque<uint8_t> received_;
  CallerKeyReader keys_;
  bool readKeys_ = false;
  std::string sent_;
  bool carrierLost_ = false;
  bool open_ = true;
  int closeCount_ = 0;
  size_t flushed_ = 0;
};

class FakeConsole final : public LocalConsole {
 public:
  void Present(const ScreenImage&) override { ++presents_; }
  LocalKey ReadKey() override;
  bool HasTerminal() const override { return hasTerminal_; }
  void Restore() override { ++restores_; }

  void Press(LocalKey key) { keys_.push_back(std::move(key)); }
  void SetHasTerminal(bool has) { hasTerminal_ = has; }
  int Restores() const { return restores_; }

 private:
  std::deque<LocalKey> keys_;
  bool hasTerminal_ = true;
  int presents_ = 0;
  int restores_ = 0;
};

// Raised when the door waits for a key and the script has nothing more to give: in a
// real call the door would wait for ever here.
struct DoorHung : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedWaiter final : public Waiter {
 public:
  // Signal: SIGHUP or SIGTERM arrives (HangupSignalled turns true).
  enum class Target { Caller, Sysop, Hangup, Signal };
  struct Step {
    Target target = Target::Caller;
    std::string bytes;    // caller bytes, or the local key
    int64_t afterMs = 0;  // virtual time from the first wait that sees this step
  };

  ScriptedWaiter(VirtualClock& clock, FakeConsole& console);
  // The link the caller steps go to (nullptr: local mode, caller steps are an error).
  void SetLink(FakeLink* link) { link_ = link; }
  void Add(Step step) {
    steps_.push_back(std::move(step));
    idleSinceMs_ = -1;
  }
  bool Done() const { return steps_.empty(); }
  size_t Remaining() const { return steps_.size(); }
  // Wait calls so far, by kind.
  int KeyWaits() const { return keyWaits_; }
  int PauseWaits() const { return pauseWaits_; }
  // Runs at every Pause wait (a test's other thread learns that a pause has begun).
  void OnPause(std::function<void()> hook) { onPause_ = std::move(hook); }

  // A caller step is delivered only at a Key wait; sysop keys and hang-ups at any wait.
  // A deadline before the step's due time moves the clock to the deadline and returns.
  // With the script used up, a Key wait without a deadline, or Key waits that have gone
  // on for kHungAfterMs of virtual time (their deadlines being status ticks), throw DoorHung.
  static constexpr int64_t kHungAfterMs = 3'600'000;
  short Wait(const WaitSources& sources, int64_t deadlineMs, WaitKind kind) override;
  bool HangupSignalled() const override { return hangupSignalled_; }

 private:
  VirtualClock& clock_;
  FakeConsole& console_;
  FakeLink* link_ = nullptr;
  std::deque<Step> steps_;
  int64_t dueAt_ = -1;
  int64_t idleSinceMs_ = -1;  // the first Key wait after the script was used up
  int keyWaits_ = 0;
  int pauseWaits_ = 0;
  std::function<void()> onPause_;
  bool hangupSignalled_ = false;
};

// A temporary directory that is the working directory for the object's lifetime.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Writes a file in the directory (bytes exactly as given).
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;  // "" when missing
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Everything a scenario test needs, wired together. With `remoteCaller` the context
// has a FakeLink and ComPort 1; otherwise local mode.
class Scenario {
 public:
  explicit Scenario(WallTime start = WallTime{2026, 3, 10, 14, 0, 0, 0}, bool remoteCaller = true);

  TempWorkDir dir;
  VirtualClock clock;
  FakeConsole console;
  ScriptedWaiter waiter;
  DoorContext ctx;
  FakeLink* link = nullptr;  // owned by ctx

  // One step per key: each is delivered at a later key wait; `afterMs` delays the first.
  void CallerTypes(std::string_view keys, int64_t afterMs = 0);
  void SysopPresses(LocalKey key, int64_t afterMs = 0);
  void CallerHangsUp(int64_t afterMs = 0);
  // SIGHUP or SIGTERM reaches the door (counts as carrier loss).
  void HangupSignalArrives(int64_t afterMs = 0);

  // The 80 characters of a screen row as shown locally (code page 437 bytes).
  std::string Row(int row) const;
  // `length` characters from (row, col).
  std::string Text(int row, int col, int length) const;
  Cell CellAt(int row, int col) const;
};

// Runs `body` like a door program: returns the ProgramEnd status, or -1 when the body
// returned normally. A DoorError propagates (tests see its number).
int RunUntilEnd(const std::function<void()>& body);

// The door error an operation raised: its number and the EditText its record would show
// (0 and "" when it raised none).
struct Raised {
  int number = 0;
  std::string editText;
};
Raised RaisedBy(const std::function<void()>& operation);
inline int ErrorNumberOf(const std::function<void()>& operation) {
  return RaisedBy(operation).number;
}

}  // namespace door::testing
