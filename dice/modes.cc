#include "dice/modes.h"

#include "loop/session.h"

namespace nuruka {

bool RollByMode(Session&, int32_t, int32_t, int32_t*) { return false; }

int LuckStockLevel(double) { return 4; }

Flow CursedDiceCommand(Session&, const char*) { return Flow::kGoOn; }
Flow JackpotOnCommand(Session&, const char*) { return Flow::kGoOn; }
Flow JackpotOffCommand(Session&, const char*) { return Flow::kGoOn; }
Flow LuckStockCommand(Session&, const char*) { return Flow::kGoOn; }

}  // namespace nuruka
