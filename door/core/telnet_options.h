// Telnet option negotiation for a caller on a raw telnet socket: the door asks for
// character mode (it echoes, go-ahead suppressed both ways) and an 8-bit path (binary
// both ways), and answers the client by the Q method of RFC 1143, so that no request
// or reply ever loops and a reply that confirms what is in effect is never answered.
// Any other option is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace door {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kBinary = 0;
inline constexpr uint8_t kEcho = 1;
inline constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetNegotiator {
 public:
  // The requests to send when the line opens: IAC WILL ECHO, IAC WILL SGA, IAC DO SGA,
  // IAC WILL BINARY, IAC DO BINARY.
  std::string Start();
  // The answer to one command of the client (verb WILL, WONT, DO or DONT and its
  // option): empty when none is due.
  std::string Receive(uint8_t verb, uint8_t option);

  // Whether an option is in effect on the door's side (WILL ... agreed) or the
  // client's side (DO ... agreed).
  bool DoorSideOn(uint8_t option) const { return us_[option].state == State::Yes; }
  bool ClientSideOn(uint8_t option) const { return him_[option].state == State::Yes; }

 private:
  enum class State : uint8_t { No, Yes, WantNo, WantYes };
  struct Option {
    State state = State::No;
    bool opposite = false;  // the queue bit: the other way was asked for meanwhile
  };

  // Asks for an option to be enabled on one side.
  static std::string Enable(Option& option, uint8_t request, uint8_t code);
  // The client offers (WILL/DO) or refuses (WONT/DONT) one side of an option.
  static std::string Offered(Option& option, bool wanted, uint8_t agree, uint8_t refuse,
                             uint8_t code);
  static std::string Refused(Option& option, uint8_t agree, uint8_t refuse, uint8_t code);

  static bool DoorSideWanted(uint8_t option);
  static bool ClientSideWanted(uint8_t option);

  std::array<Option, 256> us_{};
  std::array<Option, 256> him_{};
};

}  // namespace door
