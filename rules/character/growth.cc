// Tested by growth_test.cc.
#include "rules/character/growth.h"

#include "channels/channels.h"
#include "rules/dice/random_source.h"

namespace nuruka {

const char Glow[6][8] = {"器用", "敏捷", "筋力", "生命", "知力", "精神"};

void glow(Channels& out, RandomSource& rng, int32_t num) {
  // Counting from 0 keeps the last roll number, num itself, from overflowing.
  for (int32_t i = 0; i < num; ++i) {
    const int x = static_cast<int>(DrawBelow(rng, 6)) + 1;
    const int y = static_cast<int>(DrawBelow(rng, 6)) + 1;
    // A double points at one ability only; otherwise both are named in the
    // order the dice fell.
    if (x == y) {
      out.WriteGrowthLine("%d回目[%d,%d:%s]\n", i + 1, x, y, Glow[x - 1]);
    } else {
      out.WriteGrowthLine("%d回目[%d,%d:%s,%s]\n", i + 1, x, y, Glow[x - 1],
                          Glow[y - 1]);
    }
  }
}

}  // namespace nuruka
