// Test-only random source: hands out a scripted list of 32-bit outputs, then
// falls back to the real generator.  Face() and friends build outputs that
// make a die show a chosen face under nuruka's draw rules.
#ifndef NURUKA_TESTING_SCRIPTED_RANDOM_H_
#define NURUKA_TESTING_SCRIPTED_RANDOM_H_

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "rules/dice/random_source.h"

namespace nuruka {

class ScriptedRandom : public RandomSource {
 public:
  void init_rand(uint32_t seed) override {
    RandomSource::init_rand(seed);
    seeded_with_ = seed;
  }
  uint32_t genrand() override {
    ++used_;
    if (script_.empty()) return RandomSource::genrand();
    uint32_t x = script_.front();
    script_.pop_front();
    return x;
  }

  // Raw outputs, handed out in order.
  void Push(std::initializer_list<uint32_t> outputs) {
    script_.insert(script_.end(), outputs);
  }
  // One draw below n that gives `value` (< n).
  void Draw(uint32_t value) { script_.push_back(value * 10); }
  // The faces of one plain or luck-stock-free roll of k = faces.size() dice:
  // a draw for the first, a paired draw (two outputs) for each further one.
  void Faces(std::initializer_list<uint32_t> faces) {
    Faces(std::vector<uint32_t>(faces));
  }
  void Faces(const std::vector<uint32_t>& faces) {
    bool first = true;
    for (uint32_t f : faces) {
      if (first) {
        Draw(f - 1);
      } else {
        script_.push_back(0);      // a = 0
        script_.push_back(f - 1);  // (f - 1 + 0) mod n
      }
      first = false;
    }
  }

  std::size_t left() const { return script_.size(); }
  uint64_t used() const { return used_; }
  uint32_t seeded_with() const { return seeded_with_; }

 private:
  std::deque<uint32_t> script_;
  uint64_t used_ = 0;
  uint32_t seeded_with_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_SCRIPTED_RANDOM_H_
