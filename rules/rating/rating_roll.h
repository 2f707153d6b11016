// The rating roll: r and k lines.  Two dice are rolled on the rating table,
// again and again while a roll reaches the critical value, and one line
// shows every roll, the criticals, the modifier and the grand total.
#ifndef NURUKA_RULES_RATING_RATING_ROLL_H_
#define NURUKA_RULES_RATING_RATING_ROLL_H_

namespace nuruka {

struct Session;
enum class Flow;

// Reads the rating, critical value (@), first-roll bonus (c), rising flag
// (k) and modifiers (+ and -) from `s`, rolls 2d6 on the rating table until
// a roll falls below the critical value, and writes one result line without
// its newline.  Its own texts go to the play log and the console only; the
// faces go out through dice(), on every channel.
void rate(Session& session, const char* s);

Flow RateCommand(Session& session, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RULES_RATING_RATING_ROLL_H_
