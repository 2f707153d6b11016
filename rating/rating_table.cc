#include "rating/rating_table.h"

#include "loop/session.h"

namespace nuruka {

bool InRatingTable(int32_t, int32_t) { return false; }
int32_t RatingLookup(int32_t, int32_t) { return 0; }
void check(Session&, int32_t, int32_t) {}
Flow CheckCommand(Session&, const char*) { return Flow::kGoOn; }

}  // namespace nuruka
