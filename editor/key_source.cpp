#include "editor/key_source.h"

#include <poll.h>

#include <cerrno>

#include "door/runtime/errors.h"

namespace editor {
namespace {

// After poll said the keyboard was ready but no whole key came out (the console may
// hold the first bytes of an escape sequence), look again this soon.
constexpr int kPartialKeyRecheckMs = 50;

const door::LocalKey kEscapeKey = "\x1b";

bool IsSingle(const door::LocalKey& key) {
  return key.size() == 1;
}

}  // namespace

door::LocalKey ConsoleKeySource::NextKey() {
  for (;;) {
    door::LocalKey key = WaitForKey();
    if (key != kEscapeKey) return key;
    const door::LocalKey next = KeyWaitingNow();
    if (next.empty()) return key;  // a lone Escape
    waiting_.push_front(next);
    DropEscapeSequence();
  }
}

void ConsoleKeySource::DropEscapeSequence() {
  const door::LocalKey introducer = KeyWaitingNow();
  if (introducer == "[") {
    // A control sequence: parameters and intermediates up to a final byte 64..126.
    for (door::LocalKey key = KeyWaitingNow(); !key.empty(); key = KeyWaitingNow()) {
      if (IsSingle(key) && key[0] >= 64 && key[0] <= 126) return;
    }
  } else if (introducer == "O") {
    KeyWaitingNow();  // one more character (keypad and F1-F4 in application mode)
  }
  // Anything else was Alt held with one key: that key is dropped with the Escape.
}

door::LocalKey ConsoleKeySource::KeyWaitingNow() {
  if (!waiting_.empty()) {
    door::LocalKey key = waiting_.front();
    waiting_.pop_front();
    return key;
  }
  return console_.ReadKey();
}

door::LocalKey ConsoleKeySource::WaitForKey() {
  int timeoutMs = -1;
  for (;;) {
    door::LocalKey key = KeyWaitingNow();
    if (!key.empty()) return key;
    const int fd = console_.PollFd();
    if (fd < 0) door::RaiseError(door::kDeviceIoError, "no local keyboard");
    if (beforeWait_) beforeWait_();
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;  // a resize of the terminal, for one
      door::RaiseErrno(errno, "poll");
    }
    if (ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // Keys typed before the hang-up still count; after them the keyboard is gone.
      key = KeyWaitingNow();
      if (!key.empty()) return key;
      door::RaiseError(door::kDeviceIoError, "local keyboard hung up");
    }
    timeoutMs = ready > 0 ? kPartialKeyRecheckMs : -1;
  }
}

}  // namespace editor
