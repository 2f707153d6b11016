// The rating lookup, the one rule by which every rating result of nuruka is
// read off the table d_rate (rating terms of dice expressions, every roll of
// a rating roll and the lookup command), and the lookup command c itself.
#ifndef NURUKA_RULES_RATING_RATING_TABLE_H_
#define NURUKA_RULES_RATING_RATING_TABLE_H_

#include <cstdint>

namespace nuruka {

class Channels;

constexpr int32_t kMinRating = 0;
constexpr int32_t kMaxRating = 100;
constexpr int32_t kMinRoll = 3;
constexpr int32_t kMaxRoll = 12;

// True when (rating, roll) lies inside the table: rating 0..100, roll 3..12.
bool InRatingTable(int32_t rating, int32_t roll);

// The rating value (0..30) for `rating` and the two-dice `roll`.
// REQUIRES: InRatingTable(rating, roll).
int32_t RatingLookup(int32_t rating, int32_t roll);

// Writes "[roll:value]\n" to the play log and the console (never to the
// scrambled log), or "[エラー]\n" when (rate, num) lies outside the table.
void check(Channels& out, int32_t rate, int32_t num);

}  // namespace nuruka

#endif  // NURUKA_RULES_RATING_RATING_TABLE_H_
