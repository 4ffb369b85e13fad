// The values that live for the whole call, owned by the game core and passed by
// reference to every operation that reads or changes them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "door/core/util.h"
#include "standings/caller_node.h"

namespace game {

// The fifty card numbers after a shuffle; entry i of the deck (1..50) is DeckCards[i - 1].
// Entries 1-10 are the rack (1 = card A), 11-25 the draw pile in drawing order.
using DeckCards = std::array<int, 50>;

// Makes the deck of a deal from the call's one random sequence.
using DeckMaker = std::function<DeckCards(door::Random&)>;

// The plain swap-with-any-position shuffle over all fifty positions (k may equal j).
DeckCards ShuffleDeck(door::Random& random);

// Positions of StatusFlags, counted from 1 as the game's records name them.
inline constexpr int kFlagTurnsLeft = 6;   // one digit
inline constexpr int kFlagDay = 7;         // two digits, 7-8
inline constexpr int kFlagSetMade = 9;     // "Y" once a set was shown this hand
inline constexpr int kFlagHandState = 10;  // the hand state letter

inline constexpr int kRackCards = 10;
inline constexpr int kDrawPileCards = 15;
inline constexpr int kLastDrawPos = kRackCards + kDrawPileCards;  // DeckPos of the 15th draw

struct CallState {
  std::string StatusFlags = "0000N000NN";
  std::string TurnsPerDay;  // one digit 1..9
  std::string PlayerLine;   // the caller's 275-character record
  std::string MonthTop;     // name (20) + net score (6) of the month's leader
  std::string HandScore = "   0";
  std::string DayTotal;  // four characters, right-justified
  std::string TodaysHigh;
  std::string TodaysHighName;
  std::string RackText = std::string(24, '0');
  int DeckPos = 0;
  DeckCards Deck{};
  std::string DrawnCard;
  std::array<std::string, kDrawPileCards> DrawPile;  // fields of 5: CardText + 3 blanks

  // The one random sequence of the run: seeded once at start-up, never again.
  std::optional<door::Random> random;
  DeckMaker deckMaker = ShuffleDeck;

  // A hand has been dealt and not yet recorded: the return-to-BBS action records it.
  bool handInProgress = false;
  // A hand has been recorded in the player file during this call: leaving writes the
  // bulletin. It outlives the hand state letter, which is cleared after every hand.
  bool handRecorded = false;
  // The call is on its way out (the scoreboard and the farewell of a leaving caller).
  bool leaving = false;
  // The farewell has begun: a return to the BBS now only finishes it.
  bool farewellBegun = false;
  // This node's hold on the caller, for the whole call (one caller, one node).
  standings::CallerNode callerNode;

  char Flag(int position) const { return StatusFlags[position - 1]; }
  void SetFlag(int position, char value) { StatusFlags[position - 1] = value; }
  char HandState() const { return Flag(kFlagHandState); }
  void SetHandState(char letter) { SetFlag(kFlagHandState, letter); }
  // The day being played, from positions 7-8.
  int Day() const;
  door::Random& Random() { return *random; }
};

// A card number as exactly two characters, right-aligned (" 7", "17").
std::string CardText(int number);

}  // namespace game
