// Character templates: the record C_CHAR and the table `make` of 180
// templates, 168 of them filled at start-up by CharInit.
#ifndef NURUKA_RULES_CHARACTER_TEMPLATES_H_
#define NURUKA_RULES_CHARACTER_TEMPLATES_H_

#include <cstdint>

namespace nuruka {

// One template: a race and birth as printed, the base values 技 (tech),
// 体 (body) and 心 (mind), and the number of six-sided dice (1 or 2) rolled
// for each ability A..F.
struct C_CHAR {
  char race[32];
  char birth[32];
  int8_t tech, body, mind;
  int8_t a, b, c, d, e, f;

  // Sets every field.  REQUIRES: both texts fit their 32-byte fields.
  void Init(const char* race_text, const char* birth_text, int8_t tech_value,
            int8_t body_value, int8_t mind_value, int8_t a_dice, int8_t b_dice,
            int8_t c_dice, int8_t d_dice, int8_t e_dice, int8_t f_dice);
};

constexpr int kTemplateSlots = 180;   // slots 168..179 stay empty
constexpr int kAdventurerRow = 18;    // 人間/冒険者: its base values are rolled

// Fills rows 0..167 of `make` from the template data, in index order, and
// empties the rest.  Draws nothing and writes nothing.
void CharInit(C_CHAR (&make)[kTemplateSlots]);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_TEMPLATES_H_
