#include "rules/character/templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/data/tables.h"

namespace nuruka {
namespace {

// CharInit copies every row of the template data into the table and leaves
// the spare slots empty, whatever the table held before (row 18 keeps the
// last adventurer's rolls until then).
TEST(CharInitTest, CopiesTheDataAndEmptiesTheSpareSlots) {
  static C_CHAR make[kTemplateSlots];
  std::memset(make, 0x5a, sizeof make);
  CharInit(make);
  for (int i = 0; i < kTemplateRows; ++i) {
    const TemplateRow& t = kTemplates[i];
    const C_CHAR& r = make[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_STREQ(t.race, r.race);
    EXPECT_STREQ(t.birth, r.birth);
    const int want[] = {t.tech, t.body, t.mind, t.a, t.b, t.c, t.d, t.e, t.f};
    const int got[] = {r.tech, r.body, r.mind, r.a, r.b, r.c, r.d, r.e, r.f};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(want[k], got[k]) << k;
  }
  const C_CHAR kEmpty = {};
  for (int i = kTemplateRows; i < kTemplateSlots; ++i) {
    EXPECT_EQ(0, std::memcmp(&kEmpty, &make[i], sizeof kEmpty)) << i;
  }
  EXPECT_STREQ("人間", make[kAdventurerRow].race);
  EXPECT_STREQ("冒険者", make[kAdventurerRow].birth);
}

}  // namespace
}  // namespace nuruka
