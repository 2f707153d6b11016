// Tested by evaluation_test.cc and generator_test.cc.
#include "rules/character/evaluation.h"

namespace nuruka {

// The scores rise with the roll.  The highest roll of each kind (6 on one
// die, 12 on two dice) was never given a score of its own; it scores one
// step above the roll below it, the step continuing the table's rise:
//   Hyoka1[6] = 30   (the steps near the top are +10: 10, 20, 30);
//   Hyoka2[12] = 110 (the steps grow 10, 20, 30, so the next is +40);
//   HyokaB[12] = 240 (the steps grow 20, 40, 60, so the next is +80).
// HyokaB[11] is 160: a roll of 11 beats a roll of 10 (100), as every roll
// beats the one below it.
const int Hyoka1[kHyoka1Entries] = {-15, -10, -5, 0, 10, 20, 30};
const int Hyoka2[kHyoka2Entries] = {0, -30, -25, -20, -15, -10, -5,
                                    0, 10,  20,  40,  70,  110};
const int HyokaB[kHyoka2Entries] = {0,  -100, -80, -60, -40, -20, 0,
                                    20, 40,   60,  100, 160, 240};

}  // namespace nuruka
