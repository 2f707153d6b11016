#include "rating/rating_roll.h"

#include "loop/session.h"

namespace nuruka {

void rate(Session&, const char*) {}

Flow RateCommand(Session& session, const char* line) {
  rate(session, line);
  return Flow::kGoOn;
}

}  // namespace nuruka
