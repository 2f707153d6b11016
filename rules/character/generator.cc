// Tested by generator_test.cc.
#include "rules/character/generator.h"

#include <cstdint>

#include "rules/character/evaluation.h"
#include "rules/character/selection.h"
#include "rules/character/templates.h"
#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/dice/random_source.h"

namespace nuruka {
namespace {

// Rolls one ability inside its brackets and emits its value, e.g.
// "[3,4:7]20" for a roll of 7 on the base value 13.  Returns the roll's
// score: a racial bonus raises the printed value only.
int RollAbility(const Roller& roller, int8_t dice_count, int base, int bonus) {
  roller.out.emit("[");
  const int32_t roll = dice(roller, dice_count, 6);
  roller.out.emit(":%d]%d", roll, base + roll + bonus);
  return dice_count == 1 ? Score(Hyoka1, roll) : Score(Hyoka2, roll);
}

// Lines 3 to 6 of a sheet: the abilities A..F, two to a line (A and B on
// 技, C and D on 体, E and F on 心), then their point evaluation.  The dice
// are rolled in sheet order.
void EmitAbilities(const Roller& roller, const C_CHAR& row,
                   const int8_t* bonus) {
  Channels& out = roller.out;
  int points = 0;
  out.emit("A:");
  points += RollAbility(roller, row.a, row.tech, bonus[0]);
  out.emit(" B:");
  points += RollAbility(roller, row.b, row.tech, bonus[1]);
  out.emit("\nC:");
  points += RollAbility(roller, row.c, row.body, bonus[2]);
  out.emit(" D:");
  points += RollAbility(roller, row.d, row.body, bonus[3]);
  out.emit("\nE:");
  points += RollAbility(roller, row.e, row.mind, bonus[4]);
  out.emit(" F:");
  points += RollAbility(roller, row.f, row.mind, bonus[5]);
  out.emit("\nポイント評価:%d\n", points);
}

// One of the adventurer's base values: "技[3,5: 8]".  Two dice, kept in the
// template so that its abilities are built on them.
int RollBaseValue(const Roller& roller, const char* name, int8_t* value) {
  roller.out.emit("%s[", name);
  const int32_t roll = dice(roller, 2, 6);
  // The template holds small numbers; a roll of the ラズモ mode (at most 30)
  // still fits.
  *value = static_cast<int8_t>(roll);
  roller.out.emit(":%2d]", roll);
  return Score(HyokaB, roll);
}

void MakeAdventurer(const Roller& roller, C_CHAR& row, const int8_t* bonus) {
  roller.out.emit("%s:%s\n", row.race, row.birth);
  int points = RollBaseValue(roller, "技", &row.tech);
  points += RollBaseValue(roller, "体", &row.body);
  points += RollBaseValue(roller, "心", &row.mind);
  roller.out.emit("\nポイント評価:%d\n", points);
  EmitAbilities(roller, row, bonus);
}

}  // namespace

void Make(const Roller& roller, C_CHAR* make, const char* race) {
  TemplateChoice choice;
  if (!ChooseTemplate(roller.rng, race, &choice)) {
    roller.out.emit("error\n");
    return;
  }
  if (choice.row == kAdventurerRow) {
    MakeAdventurer(roller, make[kAdventurerRow], choice.bonus);
    return;
  }
  const C_CHAR& row = make[choice.row];
  roller.out.emit("%s:%s\n", row.race, row.birth);
  roller.out.emit("技:%2d 体:%2d 心:%2d\n", row.tech, row.body, row.mind);
  EmitAbilities(roller, row, choice.bonus);
}

}  // namespace nuruka
