// A flag set for the lifetime of a scope: the re-entry guards of the event handlers and
// the windows in which the status tick may run are all of this one kind.
#pragma once

namespace door {

// Sets `flag` to `value` for the object's lifetime and puts back the value it had
// before, also when the scope is left by an exception. `WasSet()` tells whether the flag
// already had `value`: the guarded work is running further up the stack.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag, bool value = true) : flag_(flag), before_(flag), value_(value) {
    flag_ = value_;
  }
  ~ScopedFlag() { flag_ = before_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

  bool WasSet() const { return before_ == value_; }

 private:
  bool& flag_;
  bool before_;
  bool value_;
};

}  // namespace door
