// The character generator: make <race code>[table digit][value].
#ifndef NURUKA_RULES_CHARACTER_GENERATOR_H_
#define NURUKA_RULES_CHARACTER_GENERATOR_H_

namespace nuruka {

struct C_CHAR;
struct Roller;

// Picks a template for the race argument (character/selection.h), rolls the
// six abilities and emits the character sheet with its point evaluation;
// "error\n", with nothing drawn, for an unknown race code.  The adventurer
// rolls its 技, 体 and 心 too, and they stay in make[kAdventurerRow].
// `make` is the run's template table (character/templates.h).
void Make(const Roller& roller, C_CHAR* make, const char* race);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_GENERATOR_H_
