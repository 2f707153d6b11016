// The die roller, through which every visible roll of nuruka goes.
#ifndef NURUKA_RULES_DICE_DICE_H_
#define NURUKA_RULES_DICE_DICE_H_

#include <cstdint>

namespace nuruka {

class Channels;
class RandomSource;
struct DiceModes;

// What a visible roll needs: the channels its faces go to, the random stream
// and the dice modes that may take the roll over.  Refers to them only; all
// three must outlive it.
struct Roller {
  Channels& out;
  RandomSource& rng;
  DiceModes& modes;
};

// How many dice a roll of num dice throws: one when num is 1 or less.
inline int32_t DiceThrown(int32_t num) { return num < 1 ? 1 : num; }

// Rolls num dice of `face` faces (one die when num is 1 or less), emits the
// faces as "%u" then ",%u" each, with no framing, and returns their sum
// (wrapping at 32 bits).  The dice modes may take the roll first.
// REQUIRES: face >= 1.
int32_t dice(const Roller& roller, int32_t num, int32_t face);

}  // namespace nuruka

#endif  // NURUKA_RULES_DICE_DICE_H_
