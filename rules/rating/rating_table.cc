// Tested by rating_table_test.cc and rating_agreement_test.cc.
#include "rules/rating/rating_table.h"

#include <cassert>

#include "rules/data/tables.h"
#include "engine/line_scan.h"
#include "engine/session.h"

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

void check(Session& s, int32_t rate, int32_t num) {
  // The table has no entry to show for a rating or a roll outside it; the
  // same marker as a bad rating term of an expression says so.
  if (!InRatingTable(rate, num)) {
    s.out.WritePlayAndConsole("[エラー]\n");
    return;
  }
  s.out.WritePlayAndConsole("[%u:%u]\n", static_cast<unsigned>(num),
                            static_cast<unsigned>(RatingLookup(rate, num)));
}

Flow CheckCommand(Session& s, const char* line) {
  int32_t numbers[2] = {0, 0};
  // c20 or cd7 names no pair to look up; guessing the missing number would
  // print a value nobody asked for.
  if (ScanLine(line, "c%dd%d", numbers) < 2) {
    s.out.WritePlayAndConsole("[エラー]\n");
  } else {
    check(s, numbers[0], numbers[1]);
  }
  return Flow::kGoOn;
}

}  // namespace nuruka
