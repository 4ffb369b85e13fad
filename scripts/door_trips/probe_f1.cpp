// The end of a hand with time passing in the waits; the sysop sends the caller back
// with F1 while "another hand?" waits.
#include "game_fixture.h"
namespace game {
namespace {
using door::testing::ScriptedWaiter;
using testing::GameTest;
TEST_F(GameTest, OneHandEndedByF1) {
  decks.push_back(testing::DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {11, 12, 13, 6}));
  Type("x");
  Type("\rA\rB\rC");
  Type("F");
  Sysop(door::kKeyF4, 7000);
  Sysop(door::kKeyF2, 3000);
  Sysop(door::kKeyF1, 10000);  // the sysop sends the caller back instead of an answer

  EXPECT_EQ(RunCall(), 0);
}
}  // namespace
}  // namespace game
