// Growth rolls: g and g<count>.  Each roll throws two dice, and each face
// names the ability that may grow.
#ifndef NURUKA_RULES_CHARACTER_GROWTH_H_
#define NURUKA_RULES_CHARACTER_GROWTH_H_

#include <cstdint>

namespace nuruka {

struct Session;
enum class Flow;

// The abilities A..F in face order: face n names Glow[n - 1].
extern const char Glow[6][8];

// Makes `num` growth rolls (none when num is 0 or less), one line each,
// "1回目[2,5:敏捷,知力]", written to the play log, the console and then the
// scrambled log.  Each roll is two plain draws: the dice modes never touch
// growth.
void glow(Session& s, int32_t num);

// "g" makes one roll; "g" with a digit right after it makes as many as the
// number there says ("g12", "g0"); anything else after the g makes one.
Flow GlowCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_GROWTH_H_
