// The character generator: make <race code>[table digit][value].
#ifndef NURUKA_RULES_CHARACTER_GENERATOR_H_
#define NURUKA_RULES_CHARACTER_GENERATOR_H_

namespace nuruka {

struct Session;
enum class Flow;

// Picks a template for the race argument (character/selection.h), rolls the
// six abilities and emits the character sheet with its point evaluation;
// "error\n", with nothing drawn, for an unknown race code.  The adventurer
// rolls its 技, 体 and 心 too, and they stay in s.make[kAdventurerRow].
void Make(Session& s, const char* race);

// "make <word>": the word after "make" (white space optional) is the race
// argument; a line without a word gives an empty argument.
Flow MakeCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_GENERATOR_H_
