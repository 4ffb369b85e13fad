// Telnet option negotiation by the Q method: the door's requests at the start, answers
// to every kind of client, and no answer to a reply that confirms what is in effect.
#include "door/core/telnet_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door {
namespace {

using namespace telnet;

// The tests feed a TelnetNegotiator the commands of a client and compare what it sends back, with
// Cmd building the three-byte form of a command: IAC, verb, option. Start sends the door's own
// requests and leaves them waiting, so it has to come before Receive if the client's first replies
// are to count as answers. Receive returns the bytes due to the other side, or nothing when the
// command only confirms or settles a request. The last test joins two negotiators and passes their
// output back and forth until both fall silent.
std::string Cmd(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// The door supports neither of these options, so a DO for one is answered with WONT and a WILL
// with DONT.
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kWindowSize = 31;

TEST(TelnetNegotiatorTest, StartAsksForCharacterModeAndBinary) {
  TelnetNegotiator negotiator;
  EXPECT_EQ(negotiator.Start(), Cmd(kWill, kEcho) + Cmd(kWill, kSuppressGoAhead) +
                                    Cmd(kDo, kSuppressGoAhead) + Cmd(kWill, kBinary) +
                                    Cmd(kDo, kBinary));
  EXPECT_EQ(negotiator.Start(), "") << "asking again while waiting sends nothing";
}

struct Exchange {
  uint8_t verb, option;
  std::string answer;
};

struct ClientCase {
  const char* name;
  std::vector<Exchange> client;  // the client's commands after Start, with the answers due
  // Suppress-go-ahead and binary are negotiated separately for each direction and so need two
  // flags. Echo has one, because a client's offer to echo is turned down.
  bool echo, sgaDoor, sgaClient, binaryDoor, binaryClient;  // in effect afterwards
};

TEST(TelnetNegotiatorTest, AnswersClientsWithoutLooping) {
  const ClientCase cases[] = {
      {"agrees_to_everything",
       {{kDo, kEcho, ""},
        {kDo, kSuppressGoAhead, ""},
        {kWill, kSuppressGoAhead, ""},
        {kDo, kBinary, ""},
        {kWill, kBinary, ""}},
       true,
       true,
       true,
       true,
       true},
      {"agrees_and_confirms_again",
       {{kDo, kEcho, ""}, {kDo, kEcho, ""}, {kWill, kBinary, ""}, {kWill, kBinary, ""}},
       true,
       false,
       false,
       false,
       true},
      {"refuses_everything",
       {{kDont, kEcho, ""},
        {kDont, kSuppressGoAhead, ""},
        {kWont, kSuppressGoAhead, ""},
        {kDont, kBinary, ""},
        {kWont, kBinary, ""},
        {kDont, kEcho, ""}},
       false,
       false,
       false,
       false,
       false},
      {"asks_for_options_the_door_does_not_have",
       {{kDo, kTerminalType, Cmd(kWont, kTerminalType)},
        {kWill, kWindowSize, Cmd(kDont, kWindowSize)},
        {kWill, kEcho, Cmd(kDont, kEcho)},  // the client echoing would spoil the screen
        {kWont, kWindowSize, ""}},
       false,
       false,
       false,
       false,
       false},
      {"turns_an_agreed_option_off_and_on_again",
       {{kDo, kSuppressGoAhead, ""},
        {kDont, kSuppressGoAhead, Cmd(kWont, kSuppressGoAhead)},
        {kDont, kSuppressGoAhead, ""},
        {kDo, kSuppressGoAhead, Cmd(kWill, kSuppressGoAhead)}},
       false,
       true,
       false,
       false,
       false},
      {"client_turns_binary_off_after_agreeing",
       {{kWill, kBinary, ""}, {kWont, kBinary, Cmd(kDont, kBinary)}, {kWont, kBinary, ""}},
       false,
       false,
       false,
       false,
       false},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetNegotiator negotiator;
    // The five requests are now outstanding. That is why a first DO or WILL for one of them
    // expects an empty answer in the table: it completes a request instead of opening a new one.
    negotiator.Start();
    for (const Exchange& e : c.client) {
      // The expected answer depends on the commands before it, so the order within a case matters.
      // The same DONT gets a WONT while the option is on and silence once it is off.
      EXPECT_EQ(negotiator.Receive(e.verb, e.option), e.answer)
          << "verb " << int{e.verb} << " option " << int{e.option};
    }
    EXPECT_EQ(negotiator.DoorSideOn(kEcho), c.echo);
    EXPECT_EQ(negotiator.DoorSideOn(kSuppressGoAhead), c.sgaDoor);
    EXPECT_EQ(negotiator.ClientSideOn(kSuppressGoAhead), c.sgaClient);
    EXPECT_EQ(negotiator.DoorSideOn(kBinary), c.binaryDoor);
    EXPECT_EQ(negotiator.ClientSideOn(kBinary), c.binaryClient);
  }
}

// Two negotiators facing each other (the door and a client of the same rules) settle in
// one round and then say nothing more.
TEST(TelnetNegotiatorTest, TwoSidesSettleWithoutALoop) {
  TelnetNegotiator door;
  TelnetNegotiator client;
  std::string toClient = door.Start();
  std::string toDoor;
  int rounds = 0;
  // One pass delivers what is in flight in both directions. Only the door calls Start, so in the
  // first pass the client has input and the door has none.
  while (!toClient.empty() || !toDoor.empty()) {
    // Four passes are allowed; a fifth means the two sides keep answering each other.
    ASSERT_LT(++rounds, 5) << "the negotiation loops";
    std::string answers;
    // The output is a run of three-byte commands, so the verb is at i + 1 and the option at i + 2.
    // The bound stops before an incomplete command.
    for (size_t i = 0; i + 3 <= toClient.size(); i += 3) {
      answers += client.Receive(static_cast<uint8_t>(toClient[i + 1]),
                                static_cast<uint8_t>(toClient[i + 2]));
    }
    toClient.clear();
    std::string replies;
    for (size_t i = 0; i + 3 <= toDoor.size(); i += 3) {
      replies +=
          door.Receive(static_cast<uint8_t>(toDoor[i + 1]), static_cast<uint8_t>(toDoor[i + 2]));
    }
    // The queues are replaced only after both sides have read the old ones, so an answer is
    // delivered in the next pass.
    toDoor = answers;
    toClient = replies;
  }
  EXPECT_TRUE(door.DoorSideOn(kSuppressGoAhead));
  EXPECT_TRUE(door.ClientSideOn(kBinary));
}

}  // namespace
}  // namespace door
