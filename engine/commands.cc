// Tested by dispatch_test.cc and by the tests of each rule.
#include "engine/commands.h"

#include <cstdint>
#include <string>

#include "engine/line_scan.h"
#include "engine/session.h"
#include "rules/background/background.h"
#include "rules/character/generator.h"
#include "rules/character/growth.h"
#include "rules/error_marker.h"
#include "rules/expression/expr.h"
#include "rules/rating/rating_roll.h"
#include "rules/rating/rating_table.h"
#include "rules/wrapped_number.h"

namespace nuruka {

bool IsReDisLine(const char* line) {
  int32_t num = 0;
  return ScanLine(line, "ldc%d", &num) == 1 && num > 100;
}

Flow ReDisCommand(Session& s, const char* line) {
  int32_t num = 0;
  if (ScanLine(line, "ldc%d", &num) == 1) re_dis(s.out, num);
  return Flow::kGoOn;
}

Flow DisasterCommand(Session& s, const char* line) {
  int32_t table = 1;
  if (line[0] != '\0' && line[1] != '\0' && line[2] >= '1' && line[2] <= '6') {
    ScanLine(line, "ld%d", &table);
  }
  disaster(s.out, s.rng, table);
  return Flow::kGoOn;
}

Flow RateCommand(Session& s, const char* line) {
  rate(s.roller(), line);
  return Flow::kGoOn;
}

Flow CheckCommand(Session& s, const char* line) {
  int32_t numbers[2] = {0, 0};
  // c20 or cd7 names no pair to look up; guessing the missing number would
  // print a value nobody asked for.
  if (ScanLine(line, "c%dd%d", numbers) < 2) {
    s.out.WritePlayAndConsole("%s\n", kErrorMarker);
  } else {
    check(s.out, numbers[0], numbers[1]);
  }
  return Flow::kGoOn;
}

Flow MakeCommand(Session& s, const char* line) {
  std::string word;
  ScanLine(line, "make %s", nullptr, &word);
  Make(s.roller(), s.make, word.c_str());
  return Flow::kGoOn;
}

Flow GlowCommand(Session& s, const char* line) {
  int32_t count = 1;
  if (line[0] != '\0' && IsDigit(line[1])) ScanLine(line, "g%d", &count);
  glow(s.out, s.rng, count);
  return Flow::kGoOn;
}

Flow ExpressionCommand(Session& s, const char* line) {
  read(s.roller(), line);
  return Flow::kGoOn;
}

}  // namespace nuruka
