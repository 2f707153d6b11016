// The die roller, through which every visible roll of nuruka goes.
#ifndef NURUKA_RULES_DICE_DICE_H_
#define NURUKA_RULES_DICE_DICE_H_

#include <cstdint>

namespace nuruka {

struct Session;

// Rolls num dice of `face` faces (one die when num is 1 or less), emits the
// faces as "%u" then ",%u" each, with no framing, and returns their sum
// (wrapping at 32 bits).  The dice modes may take the roll first.
// REQUIRES: face >= 1.
int32_t dice(Session& s, int32_t num, int32_t face);

}  // namespace nuruka

#endif  // NURUKA_RULES_DICE_DICE_H_
