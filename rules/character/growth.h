// Growth rolls: g and g<count>.  Each roll throws two dice, and each face
// names the ability that may grow.
#ifndef NURUKA_RULES_CHARACTER_GROWTH_H_
#define NURUKA_RULES_CHARACTER_GROWTH_H_

#include <cstdint>

namespace nuruka {

class Channels;
class RandomSource;

// The abilities A..F in face order: face n names Glow[n - 1].
extern const char Glow[6][8];

// Makes `num` growth rolls (none when num is 0 or less), one line each,
// "1回目[2,5:敏捷,知力]", written to the play log, the console and then the
// scrambled log.  Each roll is two plain draws: the dice modes never touch
// growth.
void glow(Channels& out, RandomSource& rng, int32_t num);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_GROWTH_H_
