// Tested by rating_table_test.cc and, against rating terms and rating
// rolls, by rules/expression/rating_agreement_test.cc.
#include "rules/rating/rating_table.h"

#include <cassert>

#include "channels/channels.h"
#include "rules/data/tables.h"
#include "rules/error_marker.h"

namespace nuruka {

static_assert(kMaxRating - kMinRating + 1 == kRatingRows,
              "one table row per rating");
static_assert(kMaxRoll - kMinRoll + 1 == kRatingColumns,
              "one table column per roll");

bool InRatingTable(int32_t rating, int32_t roll) {
  return rating >= kMinRating && rating <= kMaxRating && roll >= kMinRoll &&
         roll <= kMaxRoll;
}

int32_t RatingLookup(int32_t rating, int32_t roll) {
  assert(InRatingTable(rating, roll));
  return d_rate[rating][roll - kMinRoll];
}

void check(Channels& out, int32_t rate, int32_t num) {
  // The table has no entry to show for a rating or a roll outside it; the
  // same marker as a bad rating term of an expression says so.
  if (!InRatingTable(rate, num)) {
    out.WritePlayAndConsole("%s\n", kErrorMarker);
    return;
  }
  out.WritePlayAndConsole("[%u:%u]\n", static_cast<unsigned>(num),
                          static_cast<unsigned>(RatingLookup(rate, num)));
}

}  // namespace nuruka
