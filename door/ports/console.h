// The local console: mirrors the screen image for the sysop and reads the local
// keyboard. The ncurses one needs a terminal; the headless one shows nothing.
#pragma once

#include <memory>
#include <string>

#include "door/core/screen_image.h"

namespace door {

// A local key: one character, or two characters for function and cursor keys
// (character 0 followed by the PC scan code, e.g. F1 = "\0;", up = "\0H").
using LocalKey = std::string;

inline const LocalKey kKeyF1{'\0', ';'};
inline const LocalKey kKeyF2{'\0', '<'};
inline const LocalKey kKeyF3{'\0', '='};
inline const LocalKey kKeyF4{'\0', '>'};

class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  // Mirrors the image when it changed since the last call (cursor included).
  virtual void Present(const ScreenImage& image) = 0;
  // The next local key, or an empty string when none is waiting. Never blocks. An empty
  // answer means the console holds no key of its own either, so blocking on PollFd
  // afterwards loses nothing.
  virtual LocalKey ReadKey() = 0;
  // Descriptor to poll for local keys; -1 when there is no keyboard.
  virtual int PollFd() const { return -1; }
  // False when ReadKey never has a key (no keyboard at all): the door then does not ask.
  virtual bool HasKeyboard() const { return true; }
  // Puts the terminal back as it was. Safe to call again and again.
  virtual void Restore() {}
  // True when a real terminal is attached (a sysop can watch and type).
  virtual bool HasTerminal() const { return false; }
};

}  // namespace door
