#include "rules/character/templates.h"

#include <cassert>
#include <cstring>

#include "rules/data/tables.h"

namespace nuruka {

void C_CHAR::Init(const char* race_text, const char* birth_text,
                  int8_t tech_value, int8_t body_value, int8_t mind_value,
                  int8_t a_dice, int8_t b_dice, int8_t c_dice, int8_t d_dice,
                  int8_t e_dice, int8_t f_dice) {
  assert(std::strlen(race_text) < sizeof race);
  assert(std::strlen(birth_text) < sizeof birth);
  std::memset(race, 0, sizeof race);
  std::memset(birth, 0, sizeof birth);
  std::strncpy(race, race_text, sizeof race - 1);
  std::strncpy(birth, birth_text, sizeof birth - 1);
  tech = tech_value;
  body = body_value;
  mind = mind_value;
  a = a_dice;
  b = b_dice;
  c = c_dice;
  d = d_dice;
  e = e_dice;
  f = f_dice;
}

void CharInit(C_CHAR (&make)[kTemplateSlots]) {
  std::memset(make, 0, sizeof make);
  for (int i = 0; i < kTemplateRows; ++i) {
    const TemplateRow& t = kTemplates[i];
    make[i].Init(t.race, t.birth, t.tech, t.body, t.mind, t.a, t.b, t.c, t.d,
                 t.e, t.f);
  }
}

}  // namespace nuruka
