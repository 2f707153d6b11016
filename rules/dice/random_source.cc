#include "rules/dice/random_source.h"

namespace nuruka {

uint32_t DrawBelow(RandomSource& rng, uint32_t n) {
  return (rng.genrand() / 10) % n;
}

uint32_t PairedDrawBelow(RandomSource& rng, uint32_t n) {
  uint32_t a = rng.genrand() / 10;
  uint32_t x2 = rng.genrand();
  return (x2 + a) % n;  // unsigned: the sum wraps at 32 bits
}

}  // namespace nuruka
