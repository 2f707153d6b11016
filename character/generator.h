// The character generator: make <race code>[table digit][value].
#ifndef NURUKA_CHARACTER_GENERATOR_H_
#define NURUKA_CHARACTER_GENERATOR_H_

namespace nuruka {

struct Session;
enum class Flow;

// Picks a template for the race argument, rolls the six abilities and emits
// the character sheet with its point evaluation; "error\n" for an unknown
// race code.
void Make(Session& s, const char* race);

Flow MakeCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_CHARACTER_GENERATOR_H_
