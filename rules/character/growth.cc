// Tested by growth_test.cc.
#include "rules/character/growth.h"

#include "rules/dice/random_source.h"
#include "engine/line_scan.h"
#include "engine/session.h"

namespace nuruka {

const char Glow[6][8] = {"器用", "敏捷", "筋力", "生命", "知力", "精神"};

void glow(Session& s, int32_t num) {
  // Counting from 0 keeps the last roll number, num itself, from overflowing.
  for (int32_t i = 0; i < num; ++i) {
    const int x = static_cast<int>(DrawBelow(s.rng, 6)) + 1;
    const int y = static_cast<int>(DrawBelow(s.rng, 6)) + 1;
    // A double points at one ability only; otherwise both are named in the
    // order the dice fell.
    if (x == y) {
      s.out.WriteGrowthLine("%d回目[%d,%d:%s]\n", i + 1, x, y, Glow[x - 1]);
    } else {
      s.out.WriteGrowthLine("%d回目[%d,%d:%s,%s]\n", i + 1, x, y, Glow[x - 1],
                            Glow[y - 1]);
    }
  }
}

Flow GlowCommand(Session& s, const char* line) {
  int32_t count = 1;
  if (line[0] != '\0' && line[1] >= '0' && line[1] <= '9') {
    ScanLine(line, "g%d", &count);
  }
  glow(s, count);
  return Flow::kGoOn;
}

}  // namespace nuruka
