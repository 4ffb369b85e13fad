/*
 * Reads the day from the flag string and pads card numbers to two characters.
 */
#include "game/call_state.h"

#include "door/core/util.h"

namespace game {

int CallState::Day() const {
  return door::TextNumber(StatusFlags.substr(kFlagDay - 1, 2));
}

std::string CardText(int number) {
  return door::RightJustify(door::NumberText(number), 2);
}

}  // namespace game
