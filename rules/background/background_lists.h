// The two fixed selections of background entries that tables 5 and 6 roll
// on.  Both hold entry indices of d_dis (data/tables.h), 0 to 143; the dice
// shown for such an entry are derived from its index.
#ifndef NURUKA_RULES_BACKGROUND_BACKGROUND_LISTS_H_
#define NURUKA_RULES_BACKGROUND_BACKGROUND_LISTS_H_

#include <cstdint>

namespace nuruka {

// Table 5 rolls one of these entries; table 6 falls back on it one time in
// 22.  In ascending order.
constexpr int kDisListEntries = 53;
extern const int32_t s_dis[kDisListEntries];

// Table 6 prints the three entries of one of these rows, in the order given.
constexpr int kDisTriples = 21;
extern const int32_t s_dis2[kDisTriples][3];

}  // namespace nuruka

#endif  // NURUKA_RULES_BACKGROUND_BACKGROUND_LISTS_H_
