// The dice-expression evaluator: a line such as 2d6+3, d, 3d10-2 or
// 20c10+2d6 read as a sum of dice terms, rating terms and constants.
#ifndef NURUKA_RULES_DICE_EXPR_H_
#define NURUKA_RULES_DICE_EXPR_H_

namespace nuruka {

struct Session;
enum class Flow;

// Evaluates `s` in one left-to-right scan and emits the expression with
// every dice term replaced by its faces and every rating term by its roll
// and value, then "=" and the total.  A line that starts with a byte other
// than a digit, d, c, + or - emits nothing.
void read(Session& session, const char* s);

// Every line that no other command claims.
Flow ExpressionCommand(Session& session, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RULES_DICE_EXPR_H_
