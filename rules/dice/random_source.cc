#include "rules/dice/random_source.h"

#include <algorithm>
#include <array>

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

// A seed sequence that hands the engine the 624 words of a state as they
// are.  The standard's seed(q) for MT19937 (32-bit words) takes the state
// words X[-n..-1] from q.generate one for one and then stands at the end of
// the state, so that the next call twists all of them, as the reference
// does after seeding; it changes a word only for an all-zero state, which
// init_by_array never gives.  This is the standard's own way in, like
// reading the textual state with operator>>, which gives the same state
// but took some 200 microseconds a time: a fair run re-keys every 512
// outputs (fair/keyed_random.h), and a line of a million dice would
// spend most of a second on it.
class StateWords {
 public:
  using result_type = uint32_t;
  explicit StateWords(const std::array<uint32_t, kStateWords>& words)
      : words_(words) {}
  template <typename It>
  void generate(It begin, It end) const {
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(end - begin),
                                         words_.size());
    std::copy(words_.begin(), words_.begin() + n, begin);
  }
  std::size_t size() const { return words_.size(); }

 private:
  const std::array<uint32_t, kStateWords>& words_;
};

}  // namespace

// The reference init_by_array, word for word: it computes the 624 words of
// the state, which std::mt19937 cannot do from a key itself (std::seed_seq
// is a different algorithm).  The generator stays the standard's: the
// words are handed to it as its state.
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

  StateWords words(mt);
  mt_.seed(words);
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
