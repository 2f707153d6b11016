// KeyedRandom: the random source of a fair run.  Seeded from a key
// (init_by_array, as engine/engine.h StartKeyed does), it moves on to
// NextKey(key) after every kOutputsPerKey outputs (fair.h says why), so that
// no key ever gives enough outputs for its generator to be predicted.
//
// The room server and the verifier both run a fair run's engine on one, so
// the rule lives here once.
#ifndef NURUKA_FAIR_KEYED_RANDOM_H_
#define NURUKA_FAIR_KEYED_RANDOM_H_

#include <cstddef>
#include <cstdint>

#include "fair/fair.h"
#include "rules/dice/random_source.h"

namespace nuruka {
namespace fair {

class KeyedRandom : public RandomSource {
 public:
  KeyedRandom() = default;

  // Seeds from `key` and starts counting.  REQUIRES: length == 8 (a Key).
  void init_by_array(const uint32_t* key, std::size_t length) override;
  uint32_t genrand() override;

  // Seeds from a new seed's key between two lines: the server seed's
  // rotation.
  void Rekey(const Key& key) { init_by_array(key.data(), key.size()); }

  // Outputs given since the last seeding from a seed's key (Rekey or
  // StartKeyed), across the key's successors: the room server rotates the
  // seed once this reaches kOutputsPerKey.
  uint64_t outputs_since_seeding() const { return since_seeding_; }

  // Takes `other`'s whole state: its generator, key and counts.
  void CopyFrom(const KeyedRandom& other) {
    CopyStateFrom(other);
    key_ = other.key_;
    used_ = other.used_;
    since_seeding_ = other.since_seeding_;
  }

 private:
  Key key_{};          // the key now in use
  uint32_t used_ = 0;  // outputs of key_
  uint64_t since_seeding_ = 0;
};

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_KEYED_RANDOM_H_
