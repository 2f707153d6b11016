// The one random stream of a run and the two ways nuruka turns its 32-bit
// outputs into small numbers.
//
// The generator is the standard MT19937, with the parameters of
// std::mt19937 and so the same outputs.  Every draw of every subsystem
// comes from one RandomSource, seeded once at start-up, in the order the
// subsystems ask.
#ifndef NURUKA_RULES_DICE_RANDOM_SOURCE_H_
#define NURUKA_RULES_DICE_RANDOM_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <random>

namespace nuruka {

class RandomSource {
 public:
  RandomSource() = default;
  virtual ~RandomSource() = default;
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;

  // Seeds the generator (MT19937 init_genrand).  Unseeded, it behaves as if
  // seeded with 5489, the standard default.
  virtual void init_rand(uint32_t seed) { mt_.seed(seed); }

  // Seeds the generator from a key of `length` 32-bit words, as MT19937's
  // reference init_by_array does: the same key gives the reference's
  // outputs.  The room server seeds each run from a 256-bit key this way,
  // since one 32-bit seed could be found by trying them all.
  // REQUIRES: length >= 1.
  virtual void init_by_array(const uint32_t* key, std::size_t length);

  // The next 32-bit output (MT19937 genrand_int32).  Virtual so that tests
  // can script the outputs (testing/scripted_random.h).
  virtual uint32_t genrand() { return mt_(); }

  // Takes `other`'s state: a fair run keeps its generator aside while a
  // secret line rolls on a stream of its own (fair/keyed_run.h).
  void CopyStateFrom(const RandomSource& other) { mt_ = other.mt_; }

 private:
  // std::mt19937 keeps its state in uint_fast32_t, which is 64 bits wide on
  // common 64-bit systems; kept in uint32_t, the same algorithm gives the
  // same outputs several times faster (the state update vectorises), which
  // a roll of a million dice, two outputs a die, feels.
  using Mt19937 = std::mersenne_twister_engine<
      uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7,
      0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;
  Mt19937 mt_;
};

// A draw below n: (output / 10) mod n, 0 to n-1.  REQUIRES: n >= 1.
// Dividing by ten first is how every die of the game has always been read;
// it is behaviour (recorded logs and seeds depend on it), not a quality
// choice.
uint32_t DrawBelow(RandomSource& rng, uint32_t n);

// A paired draw below n: a = first output / 10, then
// ((second output + a) mod 2^32) mod n.  Used for the second and later dice
// of one roll.  REQUIRES: n >= 1.
uint32_t PairedDrawBelow(RandomSource& rng, uint32_t n);

}  // namespace nuruka

#endif  // NURUKA_RULES_DICE_RANDOM_SOURCE_H_
