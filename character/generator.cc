#include "character/generator.h"

#include "loop/session.h"

namespace nuruka {

void Make(Session&, const char*) {}
Flow MakeCommand(Session&, const char*) { return Flow::kGoOn; }

}  // namespace nuruka
