// Which template the make command's race argument picks.
//
// The argument is read by position: characters 1 and 2 are the race code,
// character 3 the table digit ('1' or '2', only for the six races with two
// tables), and from character 4 on an optional two-dice value that picks the
// birth within the table.  Whatever is not given is picked at random.
#ifndef NURUKA_RULES_CHARACTER_SELECTION_H_
#define NURUKA_RULES_CHARACTER_SELECTION_H_

#include <cstdint>

namespace nuruka {

class RandomSource;

// The race argument taken apart.  Nothing past the argument's terminator is
// ever read.
struct RaceArgument {
  char code[3] = {};  // the first two characters (empty when fewer)
  char table = '\0';  // the third character, '\0' when there is none
  bool has_value = false;
  int32_t value = 0;  // read from the fourth character; wraps at 32 bits
};
RaceArgument ParseRaceArgument(const char* race);

// The chosen template row and the code's racial bonuses for A..F.
struct TemplateChoice {
  int row = 0;                    // kAdventurerRow only for the adventurer
  const int8_t* bonus = nullptr;  // six entries
};

// Chooses the row for `race`.  Returns false, drawing nothing, when its first
// two characters are no race code.  A random pick uses exactly one draw; a
// value that maps uses none.
bool ChooseTemplate(RandomSource& rng, const char* race,
                    TemplateChoice* choice);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_SELECTION_H_
