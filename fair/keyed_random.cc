// Tested by fair_test.cc.
#include "fair/keyed_random.h"

#include <cassert>

namespace nuruka {
namespace fair {

// Keeps its own copy of the key, because genrand hashes it to make the successor, and restarts
// both counts.
void KeyedRandom::init_by_array(const uint32_t* key, std::size_t length) {
  assert(length == key_.size());
  static_cast<void>(length);  // used only by the assert
  for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = key[i];
  RandomSource::init_by_array(key_.data(), key_.size());
  used_ = 0;
  since_seeding_ = 0;
}

uint32_t KeyedRandom::genrand() {
  // The switch happens on the call after the 512th, so output 512 is the successor's first, while
  // since_seeding_ keeps counting across keys.
  if (used_ == kOutputsPerKey) {
    key_ = NextKey(key_);
    RandomSource::init_by_array(key_.data(), key_.size());
    used_ = 0;
  }
  ++used_;
  ++since_seeding_;
  return RandomSource::genrand();
}

}  // namespace fair
}  // namespace nuruka
