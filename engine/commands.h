// The commands of the dispatch table that run a rule: each reads what its
// rule needs from the command line and hands the rule the parts of the run
// it works on.  The memory and scrambled-log commands live with their state
// (engine/macros.h, engine/scrambled_log.h).
#ifndef NURUKA_ENGINE_COMMANDS_H_
#define NURUKA_ENGINE_COMMANDS_H_

#include "engine/session.h"
#include "rules/dice/modes.h"

namespace nuruka {

// A dice-mode command (na, n, o, l, and lr while co): `Switch` is one of the
// switches of rules/dice/modes.h, which takes nothing from the line.
template <void (*Switch)(DiceModes&, Channels&)>
Flow ModeCommand(Session& s, const char*) {
  Switch(s.modes, s.out);
  return Flow::kGoOn;
}

Flow ReDisCommand(Session& s, const char* line);     // ldc<number above 100>
// Only a third byte 1 to 6 names a table; then every digit that follows
// counts, so ld12 asks for table 12 (and so rolls as table 1).
Flow DisasterCommand(Session& s, const char* line);  // ld...

Flow RateCommand(Session& s, const char* line);  // r, k
// c<rating>d<roll>: "[エラー]\n" when the line does not give both numbers.
Flow CheckCommand(Session& s, const char* line);
// "make <word>": the word after "make" (white space optional) is the race
// argument; a line without a word gives an empty argument.
Flow MakeCommand(Session& s, const char* line);
// "g" makes one roll; "g" with a digit right after it makes as many as the
// number there says ("g12", "g0"); anything else after the g makes one.
Flow GlowCommand(Session& s, const char* line);
// Every line that no other command claims.
Flow ExpressionCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_COMMANDS_H_
