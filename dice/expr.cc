#include "dice/expr.h"

#include "loop/session.h"

namespace nuruka {

void read(Session&, const char*) {}

Flow ExpressionCommand(Session& session, const char* line) {
  read(session, line);
  return Flow::kGoOn;
}

}  // namespace nuruka
