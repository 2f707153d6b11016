// Tested by generator_test.cc.
#include "rules/character/generator.h"

#include <cstdint>
#include <string>

#include "rules/character/evaluation.h"
#include "rules/character/selection.h"
#include "rules/character/templates.h"
#include "rules/dice/dice.h"
#include "engine/line_scan.h"
#include "engine/session.h"

namespace nuruka {
namespace {

// Rolls one ability inside its brackets and emits its value, e.g.
// "[3,4:7]20" for a roll of 7 on the base value 13.  Returns the roll's
// score: a racial bonus raises the printed value only.
int RollAbility(Session& s, int8_t dice_count, int base, int bonus) {
  s.out.emit("[");
  const int32_t roll = dice(s, dice_count, 6);
  s.out.emit(":%d]%d", roll, base + roll + bonus);
  return dice_count == 1 ? Score(Hyoka1, roll) : Score(Hyoka2, roll);
}

// Lines 3 to 6 of a sheet: the abilities A..F, two to a line (A and B on
// 技, C and D on 体, E and F on 心), then their point evaluation.  The dice
// are rolled in sheet order.
void EmitAbilities(Session& s, const C_CHAR& row, const int8_t* bonus) {
  int points = 0;
  s.out.emit("A:");
  points += RollAbility(s, row.a, row.tech, bonus[0]);
  s.out.emit(" B:");
  points += RollAbility(s, row.b, row.tech, bonus[1]);
  s.out.emit("\nC:");
  points += RollAbility(s, row.c, row.body, bonus[2]);
  s.out.emit(" D:");
  points += RollAbility(s, row.d, row.body, bonus[3]);
  s.out.emit("\nE:");
  points += RollAbility(s, row.e, row.mind, bonus[4]);
  s.out.emit(" F:");
  points += RollAbility(s, row.f, row.mind, bonus[5]);
  s.out.emit("\nポイント評価:%d\n", points);
}

// One of the adventurer's base values: "技[3,5: 8]".  Two dice, kept in the
// template so that its abilities are built on them.
int RollBaseValue(Session& s, const char* name, int8_t* value) {
  s.out.emit("%s[", name);
  const int32_t roll = dice(s, 2, 6);
  // The template holds small numbers; a roll of the ラズモ mode (at most 30)
  // still fits.
  *value = static_cast<int8_t>(roll);
  s.out.emit(":%2d]", roll);
  return Score(HyokaB, roll);
}

void MakeAdventurer(Session& s, const int8_t* bonus) {
  C_CHAR& row = s.make[kAdventurerRow];
  s.out.emit("%s:%s\n", row.race, row.birth);
  int points = RollBaseValue(s, "技", &row.tech);
  points += RollBaseValue(s, "体", &row.body);
  points += RollBaseValue(s, "心", &row.mind);
  s.out.emit("\nポイント評価:%d\n", points);
  EmitAbilities(s, row, bonus);
}

}  // namespace

void Make(Session& s, const char* race) {
  TemplateChoice choice;
  if (!ChooseTemplate(s.rng, race, &choice)) {
    s.out.emit("error\n");
    return;
  }
  if (choice.row == kAdventurerRow) {
    MakeAdventurer(s, choice.bonus);
    return;
  }
  const C_CHAR& row = s.make[choice.row];
  s.out.emit("%s:%s\n", row.race, row.birth);
  s.out.emit("技:%2d 体:%2d 心:%2d\n", row.tech, row.body, row.mind);
  EmitAbilities(s, row, choice.bonus);
}

Flow MakeCommand(Session& s, const char* line) {
  std::string word;
  ScanLine(line, "make %s", nullptr, &word);
  Make(s, word.c_str());
  return Flow::kGoOn;
}

}  // namespace nuruka
