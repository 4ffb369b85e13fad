// Telnet processing for a caller on a raw TCP socket: IAC commands are stripped from
// input (SB ... SE too, even when split over reads); 255 is doubled on output. The data
// bytes pass as they are, Enter's CR NUL and CR LF too: the key reader after this layer
// makes one CR of every form of Enter (caller_keys.h, LineEndFilter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// One option command of the client: WILL, WONT, DO or DONT and its option byte.
struct TelnetCommand {
  uint8_t verb = 0;
  uint8_t option = 0;
};

class TelnetFilter {
 public:
  // Appends the caller's data bytes in `in` to `out`, keeping parser state across calls.
  // The client's option commands go to `commands` when given.
  void Feed(std::string_view in, std::string& out, std::vector<TelnetCommand>* commands = nullptr);
  // The bytes to send for `bytes` of door output: every 255 doubled.
  static std::string EscapeOutput(std::string_view bytes);
  // The same, appended to `out`: the runs between two 255s go in one copy each.
  static void AppendEscaped(std::string_view bytes, std::string& out);

 private:
  // A subnegotiation longer than this was never closed by IAC SE (a broken client):
  // the parser goes back to data rather than swallow the caller's input for ever.
  static constexpr size_t kMaxSubnegotiation = 4096;

  enum class State { Data, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
  size_t subLength_ = 0;
  uint8_t verb_ = 0;
};

}  // namespace door
