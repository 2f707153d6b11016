// Character templates: the table `make` of 180 templates (the record C_CHAR
// is declared with its data in data/tables.h), 168 of them filled at start-up
// by CharInit, and where each race code's tables lie in it.
#ifndef NURUKA_RULES_CHARACTER_TEMPLATES_H_
#define NURUKA_RULES_CHARACTER_TEMPLATES_H_

#include "rules/data/tables.h"

namespace nuruka {

constexpr int kTemplateSlots = 180;   // slots 168..179 stay empty
constexpr int kAdventurerRow = 18;    // 人間/冒険者: its base values are rolled

// Fills rows 0..167 of `make` from the template data, in index order, and
// empties the rest.  Draws nothing and writes nothing.
void CharInit(C_CHAR (&make)[kTemplateSlots]);

// A run of consecutive rows of the table: one table of a race code.
struct TemplateBlock {
  int first = 0;
  int rows = 0;  // 0 when the code has no such table
};

// Where `table` of the race code `code` lies, found from the codes that the
// template data gives its rows, so that the rows are stated only there.
TemplateBlock FindTemplateBlock(const char* code, TemplateTable table);

}  // namespace nuruka

#endif  // NURUKA_RULES_CHARACTER_TEMPLATES_H_
