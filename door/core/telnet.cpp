// Telnet processing of a raw TCP caller: every command is taken out of the data; the
// option commands are handed on to the negotiation (door/core/telnet_options.h).
#include "door/core/telnet.h"

#include <cstring>

namespace door {
namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSubBegin = 250;  // SB
constexpr unsigned char kSubEnd = 240;    // SE
constexpr unsigned char kWill = 251;      // WILL, WONT, DO, DONT: 251..254

}  // namespace

void TelnetFilter::Feed(std::string_view in, std::string& out,
                        std::vector<TelnetCommand>* commands) {
  for (const char c : in) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Data:
        // Data bytes pass as they are, a telnet Enter (CR NUL, CR LF) too: the caller's
        // key reader folds every form of Enter into one CR (LineEndFilter).
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          out.push_back(c);
        }
        break;
      case State::Iac:
        if (byte == kIac) {
          out.push_back(c);  // an escaped 255 is data
          state_ = State::Data;
        } else if (byte == kSubBegin) {
          subLength_ = 0;
          state_ = State::Sub;
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::Option;
        } else {
          state_ = State::Data;  // NOP, GA, AYT, a stray SE, ...: dropped
        }
        break;
      case State::Option:
        state_ = State::Data;  // the option byte of WILL/WONT/DO/DONT
        if (commands != nullptr) commands->push_back({verb_, byte});
        break;
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubIac;
        } else if (++subLength_ > kMaxSubnegotiation) {
          state_ = State::Data;  // no IAC SE ever came: give the caller's input back
        }
        break;
      case State::SubIac:
        // IAC SE ends it; IAC IAC is a 255 of the subnegotiation, dropped with the rest.
        state_ = byte == kSubEnd ? State::Data : State::Sub;
        break;
    }
  }
}

std::string TelnetFilter::EscapeOutput(std::string_view bytes) {
  std::string out;
  AppendEscaped(bytes, out);
  return out;
}

void TelnetFilter::AppendEscaped(std::string_view bytes, std::string& out) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const void* found = std::memchr(at, kIac, static_cast<size_t>(end - at));
    if (found == nullptr) {
      out.append(at, static_cast<size_t>(end - at));
      return;
    }
    const char* iac = static_cast<const char*>(found);
    out.append(at, static_cast<size_t>(iac - at) + 1);  // up to and with the 255
    out.push_back(static_cast<char>(kIac));             // and its double
    at = iac + 1;
  }
}

}  // namespace door
