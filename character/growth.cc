#include "character/growth.h"

#include "loop/session.h"

namespace nuruka {

void glow(Session&, int32_t) {}
Flow GlowCommand(Session&, const char*) { return Flow::kGoOn; }

}  // namespace nuruka
