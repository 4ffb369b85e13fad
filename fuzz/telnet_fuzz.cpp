// The caller's byte stream on a telnet line: TelnetFilter on any bytes, in any pieces.
//
// Input: one byte that seeds the split points, then the stream.
// Properties: the data that comes out does not depend on how the stream was cut into
// reads; it is never longer than what went in; a 255 comes out only from an escaped
// IAC IAC; and door output escaped by EscapeOutput reads back as the same bytes. The
// option commands found go to the negotiator: it answers each with at most one command,
// never answers one that confirms what is in effect, and never lets the client echo.
#include <string>
#include <vector>

#include "door/core/telnet.h"
#include "door/core/telnet_options.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string FeedWhole(std::string_view stream) {
  door::TelnetFilter filter;
  std::string out;
  filter.Feed(stream, out);
  return out;
}

// Feeds the stream in pieces of 1 to 16 bytes, the sizes drawn from `seed`.
std::string FeedInPieces(std::string_view stream, uint8_t seed) {
  door::TelnetFilter filter;
  std::string out;
  uint32_t state = seed * 2654435761u + 1;
  size_t at = 0;
  while (at < stream.size()) {
    state = state * 1103515245u + 12345u;
    const size_t length = 1 + (state >> 16) % 16;
    filter.Feed(stream.substr(at, length), out);
    at += length;
  }
  return out;
}

size_t EscapedIacPairs(std::string_view stream) {
  size_t pairs = 0;
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    if (static_cast<unsigned char>(stream[i]) == 255 &&
        static_cast<unsigned char>(stream[i + 1]) == 255) {
      ++pairs;
      ++i;
    }
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("telnet", [&] {
    fuzz::InputReader input(data, size);
    const uint8_t seed = input.Byte();
    const std::string_view stream = input.Rest();

    const std::string whole = FeedWhole(stream);
    fuzz::Check(FeedInPieces(stream, seed) == whole,
                "the filter's data depends on how the stream was cut into reads");
    fuzz::Check(whole.size() <= stream.size(), "the filter made data up");
    size_t data255 = 0;
    for (const char c : whole) data255 += static_cast<unsigned char>(c) == 255 ? 1 : 0;
    fuzz::Check(data255 <= EscapedIacPairs(stream), "a 255 came out that was not IAC IAC");

    door::TelnetFilter commandsFilter;
    std::string ignored;
    std::vector<door::TelnetCommand> commands;
    commandsFilter.Feed(stream, ignored, &commands);
    door::TelnetNegotiator negotiator;
    if (seed & 1) negotiator.Start();
    for (const door::TelnetCommand& c : commands) {
      const bool clientSide = c.verb == door::telnet::kWill || c.verb == door::telnet::kWont;
      const bool on =
          clientSide ? negotiator.ClientSideOn(c.option) : negotiator.DoorSideOn(c.option);
      const bool offers = c.verb == door::telnet::kWill || c.verb == door::telnet::kDo;
      const std::string answer = negotiator.Receive(c.verb, c.option);
      fuzz::Check(answer.empty() || answer.size() == 3, "more than one answer to one command");
      if (on == offers) fuzz::Check(answer.empty(), "a confirmation was answered");
      fuzz::Check(!negotiator.ClientSideOn(door::telnet::kEcho), "the client echoes");
    }

    // Door output through the same line: every byte survives the round trip.
    const std::string output(stream);
    const std::string escaped = door::TelnetFilter::EscapeOutput(output);
    fuzz::Check(FeedInPieces(escaped, seed) == output,
                "escaped door output did not read back as itself");
  });
  return 0;
}
