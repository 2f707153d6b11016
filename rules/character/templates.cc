// Tested by templates_test.cc.
#include "rules/character/templates.h"

#include <cassert>
#include <cstring>

namespace nuruka {

void CharInit(C_CHAR (&make)[kTemplateSlots]) {
  std::memset(make, 0, sizeof make);
  for (int i = 0; i < kTemplateRows; ++i) make[i] = kTemplates[i].record;
}

TemplateBlock FindTemplateBlock(const char* code, TemplateTable table) {
  TemplateBlock block;
  for (int i = 0; i < kTemplateRows; ++i) {
    const TemplateRow& row = kTemplates[i];
    if (row.table != table || std::strcmp(row.code, code) != 0) continue;
    if (block.rows == 0) block.first = i;
    // Invariant: the rows of one table are consecutive in the data.
    assert(block.first + block.rows == i);
    ++block.rows;
  }
  return block;
}

}  // namespace nuruka
