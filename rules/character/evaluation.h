// The point evaluation of a generated character: how good each roll of the
// sheet is, from the tables Hyoka1 (one die), Hyoka2 (two dice) and HyokaB
// (the adventurer's rolled 技, 体 and 心).
#ifndef NURUKA_RULES_CHARACTER_EVALUATION_H_
#define NURUKA_RULES_CHARACTER_EVALUATION_H_

#include <cstddef>
#include <cstdint>

namespace nuruka {

// Each table is indexed by the roll itself; the entries below the lowest
// possible roll (index 0, and 1 for two dice) are never reached.
constexpr int kHyoka1Entries = 7;   // one die: 1..6
constexpr int kHyoka2Entries = 13;  // two dice: 2..12
extern const int Hyoka1[kHyoka1Entries];
extern const int Hyoka2[kHyoka2Entries];
extern const int HyokaB[kHyoka2Entries];

// The score of `roll` on `table`.  A roll past either end scores as that
// end: the ラズモ mode can make two dice sum to anything up to 30, and such a
// roll counts as the best two-dice roll, 12.
template <std::size_t N>
int Score(const int (&table)[N], int32_t roll) {
  if (roll < 0) return table[0];
  if (static_cast<std::size_t>(roll) >= N) return table[N - 1];
  return table[roll];
}

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_EVALUATION_H_
