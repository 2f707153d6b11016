// The rating roll: r and k lines.
#ifndef NURUKA_RATING_RATING_ROLL_H_
#define NURUKA_RATING_RATING_ROLL_H_

namespace nuruka {

struct Session;
enum class Flow;

// Reads the rating, critical value, first-roll bonus, rising flag and
// modifiers from `s`, rolls 2d6 on the rating table until a roll falls
// below the critical value, and writes one result line.
void rate(Session& session, const char* s);

Flow RateCommand(Session& session, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RATING_RATING_ROLL_H_
