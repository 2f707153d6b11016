// Tested by roller_test.cc and modes_test.cc.
#include <cassert>

#include "dice/dice.h"
#include "dice/modes.h"
#include "dice/random_source.h"
#include "loop/session.h"

namespace nuruka {

int32_t dice(Session& s, int32_t num, int32_t face) {
  assert(face >= 1);
  int32_t by_mode = 0;
  if (RollByMode(s, num, face, &by_mode)) return by_mode;

  const uint32_t faces = static_cast<uint32_t>(face);
  uint32_t value = DrawBelow(s.rng, faces) + 1;
  uint32_t sum = value;
  s.out.emit("%u", value);
  for (int32_t i = 1; i < num; ++i) {
    value = PairedDrawBelow(s.rng, faces) + 1;
    sum += value;
    s.out.emit(",%u", value);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace nuruka
