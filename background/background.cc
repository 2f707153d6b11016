#include "background/background.h"

#include "loop/session.h"

namespace nuruka {

void disaster(Session&, int32_t) {}
void re_dis(Session&, int32_t) {}
bool IsReDisLine(const char*) { return false; }
Flow DisasterCommand(Session&, const char*) { return Flow::kGoOn; }
Flow ReDisCommand(Session&, const char*) { return Flow::kGoOn; }

}  // namespace nuruka
