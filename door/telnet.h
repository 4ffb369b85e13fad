// Telnet processing for a caller on a raw TCP socket: IAC commands are stripped from
// input (SB ... SE too, even when split over reads); CR NUL and CR LF give one CR; 255
// is doubled on output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

class TelnetFilter {
 public:
  // Appends the caller's data bytes in `in` to `out`, keeping parser state across calls.
  void Feed(std::string_view in, std::string& out);
  // The bytes to send for `bytes` of door output: every 255 doubled.
  static std::string EscapeOutput(std::string_view bytes);

 private:
  // A subnegotiation longer than this was never closed by IAC SE (a broken client):
  // the parser goes back to data rather than swallow the caller's input for ever.
  static constexpr size_t kMaxSubnegotiation = 4096;

  enum class State { Data, Iac, Option, Sub, SubIac, AfterCr };
  State state_ = State::Data;
  size_t subLength_ = 0;
};

}  // namespace door
