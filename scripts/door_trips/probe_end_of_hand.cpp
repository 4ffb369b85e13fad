// One hand to its end through the real game loop, with time passing in the waits: the
// end of the hand waits 20 s for the answer to "another hand?", the sysop presses F4 and
// F2 meanwhile, then the scoreboard and the farewell.
#include "game_fixture.h"
namespace game {
namespace {
using door::testing::ScriptedWaiter;
using testing::GameTest;
TEST_F(GameTest, OneHandToItsEnd) {
  decks.push_back(testing::DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {11, 12, 13, 6}));
  Type("x");
  Type("\rA\rB\rC");
  Type("F");
  Sysop(door::kKeyF4, 7000);
  Sysop(door::kKeyF2, 3000);
  script.Add({ScriptedWaiter::Target::Caller, "N", 10000});
  Type("k");
  EXPECT_EQ(RunCall(), 0);
}
}  // namespace
}  // namespace game
