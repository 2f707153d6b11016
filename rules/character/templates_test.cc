#include "rules/character/templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/data/tables.h"

namespace nuruka {
namespace {

// CharInit copies every row of the template data into the table byte for
// byte and leaves the spare slots empty, whatever the table held before
// (row 18 keeps the last adventurer's rolls until then).
TEST(CharInitTest, CopiesTheDataAndEmptiesTheSpareSlots) {
  static C_CHAR make[kTemplateSlots];
  std::memset(make, 0x5a, sizeof make);
  CharInit(make);
  for (int i = 0; i < kTemplateRows; ++i) {
    EXPECT_EQ(0, std::memcmp(&kTemplates[i].record, &make[i], sizeof make[i]))
        << "row " << i;
  }
  const C_CHAR kEmpty = {};
  for (int i = kTemplateRows; i < kTemplateSlots; ++i) {
    EXPECT_EQ(0, std::memcmp(&kEmpty, &make[i], sizeof kEmpty)) << i;
  }
  EXPECT_STREQ("人間", make[kAdventurerRow].race);
  EXPECT_STREQ("冒険者", make[kAdventurerRow].birth);
}

// The blocks come from the codes the data gives its rows; a table that a
// code lacks, or a code that does not exist, has no rows.
TEST(FindTemplateBlockTest, FindsEachTableOfACode) {
  static const struct {
    const char* code;
    TemplateTable table;
    int first, rows;
  } kCases[] = {
      {"hu", TemplateTable::kFirst, 0, 7},
      {"hu", TemplateTable::kSecond, 7, 11},
      {"hu", TemplateTable::kAdventurer, kAdventurerRow, 1},
      {"el", TemplateTable::kSecond, 26, 5},
      {"rd", TemplateTable::kOnly, 71, 5},
      {"fy", TemplateTable::kOnly, 136, 7},
      {"lv", TemplateTable::kOnly, 163, 5},
      // No such table.
      {"hu", TemplateTable::kOnly, 0, 0},
      {"el", TemplateTable::kAdventurer, 0, 0},
      {"rd", TemplateTable::kFirst, 0, 0},
      {"HU", TemplateTable::kFirst, 0, 0},
      {"", TemplateTable::kOnly, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.code) + " table " +
                 std::to_string(static_cast<int>(c.table)));
    const TemplateBlock block = FindTemplateBlock(c.code, c.table);
    EXPECT_EQ(c.first, block.first);
    EXPECT_EQ(c.rows, block.rows);
  }
}

// Every row lies in the block of its own code and table, and a code's table
// Ⅱ directly follows its table Ⅰ, so that both can be drawn from as one run.
TEST(FindTemplateBlockTest, EveryRowIsInItsBlockAndTableTwoFollowsTableOne) {
  for (int i = 0; i < kTemplateRows; ++i) {
    const TemplateRow& row = kTemplates[i];
    const TemplateBlock block = FindTemplateBlock(row.code, row.table);
    EXPECT_LE(block.first, i) << "row " << i;
    EXPECT_LT(i, block.first + block.rows) << "row " << i;
    if (row.table == TemplateTable::kSecond) {
      const TemplateBlock first =
          FindTemplateBlock(row.code, TemplateTable::kFirst);
      EXPECT_EQ(first.first + first.rows, block.first) << row.code;
    }
  }
}

}  // namespace
}  // namespace nuruka
