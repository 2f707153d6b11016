// Tested by dispatch_test.cc and by the tests of each rule.
#include "engine/commands.h"

#include <cstdint>
#include <string>

#include "engine/session.h"
#include "rules/background/background.h"
#include "rules/character/generator.h"
#include "rules/character/growth.h"
#include "rules/error_marker.h"
#include "rules/expression/expr.h"
#include "rules/line/command_table.h"
#include "rules/rating/rating_roll.h"
#include "rules/rating/rating_table.h"

namespace nuruka {

Flow ReDisCommand(Session& s, const char* line) {
  const CommandArguments a = ReadArguments(Command::kReDis, line);
  if (a.count == 1) re_dis(s.out, a.numbers[0]);
  return Flow::kGoOn;
}

Flow DisasterCommand(Session& s, const char* line) {
  disaster(s.out, s.rng, ReadArguments(Command::kDisaster, line).numbers[0]);
  return Flow::kGoOn;
}

Flow RateCommand(Session& s, const char* line) {
  rate(s.roller(), line);
  return Flow::kGoOn;
}

Flow CheckCommand(Session& s, const char* line) {
  const CommandArguments a = ReadArguments(Command::kCheck, line);
  // c20 or cd7 names no pair to look up; guessing the missing number would
  // print a value nobody asked for.
  if (a.count < 2) {
    s.out.WritePlayAndConsole("%s\n", kErrorMarker);
  } else {
    check(s.out, a.numbers[0], a.numbers[1]);
  }
  return Flow::kGoOn;
}

Flow MakeCommand(Session& s, const char* line) {
  Make(s.roller(), s.make, ReadArguments(Command::kMake, line).word.c_str());
  return Flow::kGoOn;
}

Flow GlowCommand(Session& s, const char* line) {
  glow(s.out, s.rng, ReadArguments(Command::kGlow, line).numbers[0]);
  return Flow::kGoOn;
}

Flow ExpressionCommand(Session& s, const char* line) {
  read(s.roller(), line);
  return Flow::kGoOn;
}

}  // namespace nuruka
