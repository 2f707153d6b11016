#include "rules/dice/random_source.h"

#include <array>
#include <sstream>

namespace nuruka {
namespace {

constexpr std::size_t kStateWords = 624;

// MT19937's reference init_genrand, the base init_by_array starts from.
void InitGenrand(uint32_t seed, std::array<uint32_t, kStateWords>* mt) {
  (*mt)[0] = seed;
  for (uint32_t i = 1; i < kStateWords; ++i) {
    const uint32_t prev = (*mt)[i - 1];
    (*mt)[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
  }
}

}  // namespace

// The reference init_by_array, word for word: it computes the 624 words of
// the state, which std::mt19937 cannot do from a key itself (its seed_seq
// constructor is a different algorithm).  The generator stays the
// standard's: the state is handed to it through its textual form.
void RandomSource::init_by_array(const uint32_t* key, std::size_t length) {
  std::array<uint32_t, kStateWords> mt;
  InitGenrand(19650218u, &mt);
  std::size_t i = 1;
  std::size_t j = 0;
  for (std::size_t k = kStateWords > length ? kStateWords : length; k > 0;
       --k) {
    const uint32_t prev = mt[i - 1];
    mt[i] = (mt[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + key[j] +
            static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kStateWords) {
      mt[0] = mt[kStateWords - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (std::size_t k = kStateWords - 1; k > 0; --k) {
    const uint32_t prev = mt[i - 1];
    mt[i] = (mt[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) -
            static_cast<uint32_t>(i);
    ++i;
    if (i >= kStateWords) {
      mt[0] = mt[kStateWords - 1];
      i = 1;
    }
  }
  mt[0] = 0x80000000u;  // the reference's guard against an all-zero state

  // The standard's textual state is the last 624 words of the sequence, so
  // the next call twists them all, as the reference's does after seeding.
  // libstdc++ also reads the position within the state after the words;
  // 624 says "all used up".  A library that reads only the words leaves
  // the last number unread, which is harmless in a stream of our own.
  std::stringstream text;
  for (uint32_t word : mt) text << word << ' ';
  text << kStateWords;
  text >> mt_;
}

uint32_t DrawBelow(RandomSource& rng, uint32_t n) {
  return (rng.genrand() / 10) % n;
}

uint32_t PairedDrawBelow(RandomSource& rng, uint32_t n) {
  uint32_t a = rng.genrand() / 10;
  uint32_t x2 = rng.genrand();
  return (x2 + a) % n;  // unsigned: the sum wraps at 32 bits
}

}  // namespace nuruka
