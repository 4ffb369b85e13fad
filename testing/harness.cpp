/*
 * Runs door code against simulated time, a simulated caller and a simulated console.
 * ScriptedWaiter::Wait drives it: it takes the front step of the script, moves the shared
 * VirtualClock to the step's due time and hands the step to FakeLink or FakeConsole, whose queues
 * the door then reads. Scenario wires these together and queues the steps, so a test adds its
 * steps before it runs the door code that waits for them. A wait that nothing can end throws
 * DoorHung instead of blocking.
 */
#include "testing/harness.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "door/core/wall_time.h"
#include "door/platform/links.h"
#include "door/runtime/errors.h"

namespace door::testing {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Local fields are counted as if they were UTC, so no time zone rule applies: 1970-01-02 01:00
// gives 86,400,000 + 3,600,000 = 90,000,000.
int64_t WallToMs(const WallTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kMsPerDay +
         ((t.hour * 60LL + t.minute) * 60LL + t.second) * 1000LL + t.millisecond;
}

}  // namespace

// --- VirtualClock

VirtualClock::VirtualClock(WallTime start) : wallMsSinceEpoch_(WallToMs(start)) {}

WallTime VirtualClock::Now() const {
  int64_t days = wallMsSinceEpoch_ / kMsPerDay;
  int64_t msOfDay = wallMsSinceEpoch_ % kMsPerDay;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1 ms
  // the day becomes -1 and the rest 86,399,999, which is 23:59:59.999 of the day before.
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  WallTime t;
  t.year = static_cast<int>(date.year);
  t.month = date.month;
  t.day = date.day;
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  t.minute = static_cast<int>(msOfDay / 60'000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  return t;
}

int64_t VirtualClock::UtcSeconds() const {
  const int64_t utcMs = wallMsSinceEpoch_ - utcOffsetMinutes_ * 60'000LL;
  // Rounds down on both sides of zero: -1 ms gives -1 second, where plain division would give 0.
  return utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
}

void VirtualClock::AdvanceMs(int64_t ms) {
  // The monotonic timer must not run backwards, and Wait relies on this when a deadline or due
  // time has already passed.
  if (ms <= 0) return;
  wallMsSinceEpoch_ += ms;
  monotonicMs_ += ms;
}

void VirtualClock::SetWall(WallTime t) {
  wallMsSinceEpoch_ = WallToMs(t);
}

// --- FakeLink

void FakeLink::ComSendText(std::string_view bytes) {
  if (open_ && !carrierLost_) sent_.append(bytes);
}

void FakeLink::ComFlushInput() {
  flushed_ += received_.size();
  received_.clear();
}

bool FakeLink::ComCharsWaiting() {
  return open_ && !received_.empty();
}

int FakeLink::ComReadChar() {
  // Bytes are queued unsigned, so byte 255 is returned as 255 and stays distinct from -1 for an
  // empty queue.
  if (received_.empty()) return -1;
  const int byte = received_.front();
  received_.pop_front();
  return byte;
}

void FakeLink::ComClose() {
  ++closeCount_;
  open_ = false;
  received_.clear();
}

void FakeLink::Deliver(std::string_view bytes) {
  if (!open_) return;  // a closed line receives nothing
  // Declared outside the branch because `bytes` may be made to view it and is still read in the
  // loop below.
  std::string keys;
  if (readKeys_) {
    keys_.Feed(bytes, keys);
    bytes = keys;
  }
  for (char c : bytes) received_.push_back(static_cast<uint8_t>(c));
}

// --- FakeConsole

LocalKey FakeConsole::ReadKey() {
  if (keys_.empty()) return {};
  LocalKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// --- ScriptedWaiter

ScriptedWaiter::ScriptedWaiter(VirtualClock& clock, FakeConsole& console)
    : clock_(clock), console_(console) {}

short ScriptedWaiter::Wait(const WaitSources& /*sources*/, int64_t deadlineMs, WaitKind kind) {
  if (kind == WaitKind::Key) {
    ++keyWaits_;
  } else {
    ++pauseWaits_;
    if (onPause_) onPause_();
  }
  const int64_t now = clock_.MonotonicMs();
  // Only the front step is looked at. A caller step there holds back the steps behind it during a
  // pause, which then runs to its deadline.
  if (!steps_.empty() && (kind == WaitKind::Key || steps_.front().target != Target::Caller)) {
    // The due time is fixed once, so waits cut short by a deadline do not restart the delay. A
    // 5,000 ms step first seen at 1,000,000 stays due at 1,005,000 through waits of 1,000 ms each,
    // and the fifth delivers it, since a deadline equal to the due time is not before it.
    if (dueAt_ < 0) dueAt_ = now + steps_.front().afterMs;
    if (deadlineMs != -1 && deadlineMs < dueAt_) {
      clock_.AdvanceMs(deadlineMs - now);
      return 0;
    }
    clock_.AdvanceMs(dueAt_ - now);
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // The next step's delay starts from the next wait that sees it, not from this step's due time.
    dueAt_ = -1;
    switch (step.target) {
      case Target::Caller:
        if (link_ == nullptr) throw std::logic_error("a caller step in local mode");
        link_->Deliver(step.bytes);
        break;
      case Target::Sysop:
        console_.Press(std::move(step.bytes));
        break;
      case Target::Hangup:
        if (link_ == nullptr) throw std::logic_error("a hang-up in local mode");
        link_->DropCarrier();
        break;
      case Target::Signal:
        hangupSignalled_ = true;
        break;
    }
    return 0;
  }
  if (kind == WaitKind::Key && steps_.empty()) {
    // Idle time starts at the first key wait with an empty script. Add sets it back to -1, so new
    // steps begin a new count.
    if (idleSinceMs_ < 0) idleSinceMs_ = now;
    if (deadlineMs == -1 || now - idleSinceMs_ >= kHungAfterMs) {
      throw DoorHung("door waits for a key the script does not give");
    }
  }
  if (deadlineMs != -1) {
    clock_.AdvanceMs(deadlineMs - now);
    return 0;
  }
  // Reached only by a pause without a deadline when the script is empty or a caller step is in
  // front.
  throw DoorHung("door waits for a key the script does not give");
}

// --- TempWorkDir

TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path()) {
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavi-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
  // The error codes keep a failed clean-up from throwing out of the destructor. The working
  // directory is put back first, so the process does not stay in a removed one.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempWorkDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempWorkDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempWorkDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

// --- Scenario

Scenario::Scenario(WallTime start, bool remoteCaller)
    : clock(start), waiter(clock, console), ctx(clock, console, waiter) {
  // Start-up opens the system's links (a test of start-up hands it real descriptors);
  // the scripted caller below is a link already open.
  ctx.linkOpeners = SystemLinkOpeners();
  if (remoteCaller) {
    auto fake = std::make_unique<FakeLink>();
    // The plain pointer is taken before the move, which leaves `fake` null. It stays valid only
    // while the context keeps this link.
    link = fake.get();
    ctx.SetLink(std::move(fake));
    ctx.ComPort = 1;
    waiter.SetLink(link);
  }
}

void Scenario::CallerTypes(std::string_view keys, int64_t afterMs) {
  for (char c : keys) {
    waiter.Add({ScriptedWaiter::Target::Caller, std::string(1, c), afterMs});
    afterMs = 0;
  }
}

void Scenario::SysopPresses(LocalKey key, int64_t afterMs) {
  waiter.Add({ScriptedWaiter::Target::Sysop, std::move(key), afterMs});
}

void Scenario::CallerHangsUp(int64_t afterMs) {
  waiter.Add({ScriptedWaiter::Target::Hangup, {}, afterMs});
}

void Scenario::HangupSignalArrives(int64_t afterMs) {
  waiter.Add({ScriptedWaiter::Target::Signal, {}, afterMs});
}

std::string Scenario::Row(int row) const {
  return Text(row, 1, ScreenImage::kCols);
}

std::string Scenario::Text(int row, int col, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(ctx.screen.At(row, col + i).ch);
  }
  return text;
}

Cell Scenario::CellAt(int row, int col) const {
  return ctx.screen.At(row, col);
}

// Only ProgramEnd is caught, so DoorHung also passes through to the test.
int RunUntilEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

Raised RaisedBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const DoorError& error) {
    return {error.Number(), error.EditText()};
  }
  return {};
}

}  // namespace door::testing
