// Growth rolls: g and g<count>.
#ifndef NURUKA_CHARACTER_GROWTH_H_
#define NURUKA_CHARACTER_GROWTH_H_

#include <cstdint>

namespace nuruka {

struct Session;
enum class Flow;

// Makes `num` growth rolls (none when num is 0 or less), one line each.
void glow(Session& s, int32_t num);

Flow GlowCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_CHARACTER_GROWTH_H_
