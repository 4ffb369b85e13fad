/*
 * Tracks each telnet option separately for the door's side and the client's side, and turns
 * requests and incoming commands into the bytes to send back. Start marks its options as awaiting
 * an answer; Receive picks the side from the verb and lets Offered or Refused move the state.
 * Nothing is sent from here: the caller must transmit what is returned, or the recorded state no
 * longer matches the line.
 */
#include "door/core/telnet_options.h"

namespace door {
namespace {

// The braces build exactly three characters, so the zero byte of the binary option is kept; send
// by size, not as a C string.
std::string Command(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(telnet::kIac), static_cast<char>(verb),
                     static_cast<char>(option)};
}

}  // namespace

// Consulted only for an offer that arrives while the option is off. The answer to a request from
// Start is accepted without it, so an option added there is not filtered by this list.
bool TelnetNegotiator::DoorSideWanted(uint8_t option) {
  return option == telnet::kEcho || option == telnet::kSuppressGoAhead || option == telnet::kBinary;
}

bool TelnetNegotiator::ClientSideWanted(uint8_t option) {
  // The client echoing would spoil the screen: only go-ahead and binary.
  return option == telnet::kSuppressGoAhead || option == telnet::kBinary;
}

// A second call sends nothing for options that are on or still awaiting an answer, but asks again
// for refused ones.
std::string TelnetNegotiator::Start() {
  std::string requests;
  requests += Enable(us_[telnet::kEcho], telnet::kWill, telnet::kEcho);
  requests += Enable(us_[telnet::kSuppressGoAhead], telnet::kWill, telnet::kSuppressGoAhead);
  requests += Enable(him_[telnet::kSuppressGoAhead], telnet::kDo, telnet::kSuppressGoAhead);
  requests += Enable(us_[telnet::kBinary], telnet::kWill, telnet::kBinary);
  requests += Enable(him_[telnet::kBinary], telnet::kDo, telnet::kBinary);
  return requests;
}

std::string TelnetNegotiator::Receive(uint8_t verb, uint8_t option) {
  switch (verb) {
    case telnet::kWill:
      // WILL and WONT speak of the client's own side, so they use him_ and are answered with DO or
      // DONT; DO and DONT concern us_ and are answered with WILL or WONT.
      return Offered(him_[option], ClientSideWanted(option), telnet::kDo, telnet::kDont, option);
    case telnet::kWont:
      return Refused(him_[option], telnet::kDo, telnet::kDont, option);
    case telnet::kDo:
      return Offered(us_[option], DoorSideWanted(option), telnet::kWill, telnet::kWont, option);
    case telnet::kDont:
      return Refused(us_[option], telnet::kWill, telnet::kWont, option);
    default:
      return {};
  }
}

std::string TelnetNegotiator::Enable(Option& option, uint8_t request, uint8_t code) {
  switch (option.state) {
    case State::No:
      // Recorded with the request, so that the client's agreement is taken as the reply to it and
      // not answered again.
      option.state = State::WantYes;
      return Command(request, code);
    case State::WantNo:
      option.opposite = true;  // asked again once the refusal is through
      return {};
    case State::WantYes:
      option.opposite = false;
      return {};
    case State::Yes:
      return {};
  }
  return {};
}

std::string TelnetNegotiator::Offered(Option& option, bool wanted, uint8_t agree, uint8_t refuse,
                                      uint8_t code) {
  switch (option.state) {
    case State::No:
      // The state stays No, so a repeated offer is refused again: WILL ECHO gets 255 254 1 each
      // time.
      if (!wanted) return Command(refuse, code);
      option.state = State::Yes;
      return Command(agree, code);
    case State::Yes:
      return {};  // confirms what is in effect
    case State::WantNo:
      // A refusal answered by an offer is a client error; take it as refused, unless
      // the option was asked for again meanwhile.
      option.state = option.opposite ? State::Yes : State::No;
      option.opposite = false;
      return {};
    case State::WantYes:
      if (!option.opposite) {
        option.state = State::Yes;
        return {};
      }
      option.state = State::WantNo;
      option.opposite = false;
      return Command(refuse, code);
  }
  return {};
}

std::string TelnetNegotiator::Refused(Option& option, uint8_t agree, uint8_t refuse, uint8_t code) {
  switch (option.state) {
    case State::No:
      return {};  // confirms what is in effect
    case State::Yes:
      // Switching off is acknowledged once; a repeated WONT or DONT then finds No and gets no
      // reply.
      option.state = State::No;
      return Command(refuse, code);
    case State::WantNo:
      if (option.opposite) {
        option.state = State::WantYes;
        option.opposite = false;
        return Command(agree, code);
      }
      option.state = State::No;
      return {};
    case State::WantYes:
      // The client turned down our request: the option was never on, so there is nothing to
      // acknowledge.
      option.state = State::No;
      option.opposite = false;
      return {};
  }
  return {};
}

}  // namespace door
