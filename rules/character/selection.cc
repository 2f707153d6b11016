// Tested by generator_test.cc.
#include "rules/character/selection.h"

#include <cassert>
#include <cstring>

#include "rules/character/templates.h"
#include "rules/data/tables.h"
#include "rules/dice/random_source.h"
#include "rules/wrapped_number.h"

namespace nuruka {
namespace {

// How a two-dice value 2..12 picks a position within a block.  The blocks
// have 5, 7 or 11 rows, and the middle rows, whose values come up most
// often, are the common births.  kNoTable marks a table that a code lacks.
enum class Mapping { kFiveWay, kSevenWay, kRd, kElevenWay, kNoTable };

constexpr int kLowestValue = 2;
constexpr int kHighestValue = 12;
constexpr int kMappedValues = kHighestValue - kLowestValue + 1;

// Indexed by the value minus 2.
constexpr int8_t kPositions[][kMappedValues] = {
    {0, 0, 0, 1, 1, 2, 3, 3, 4, 4, 4},   // kFiveWay
    {0, 0, 1, 1, 2, 3, 4, 5, 5, 6, 6},   // kSevenWay
    {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4},   // kRd: the middle three share 戦士
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},  // kElevenWay
};

// What a race code adds to the template data: how a value picks a row in
// each of its tables and its racial bonuses.  Where the tables' rows lie is
// the data's (FindTemplateBlock).
struct RaceRule {
  char code[3];
  Mapping mapping;         // in the code's only table, or in table Ⅰ
  Mapping second_mapping;  // in table Ⅱ; kNoTable for single-table codes
  int8_t bonus[6];         // added to the printed A..F
};

// Value that, in human table Ⅰ, makes the adventurer instead of a birth: no
// two dice show it, so it is asked for on purpose.
constexpr int32_t kAdventurerValue = 13;

constexpr Mapping kFive = Mapping::kFiveWay;
constexpr Mapping kSeven = Mapping::kSevenWay;
constexpr Mapping kRd = Mapping::kRd;
constexpr Mapping kEleven = Mapping::kElevenWay;
constexpr Mapping kNone = Mapping::kNoTable;

// Matched in this order; the codes are distinct, so the order only decides
// how soon a code is found.
const RaceRule kRaceRules[] = {
    {"hu", kSeven, kEleven, {0, 0, 0, 0, 0, 0}},
    {"el", kSeven, kFive, {0, 0, 0, 0, 0, 0}},
    {"df", kFive, kFive, {6, 0, 0, 0, 0, 6}},
    {"tb", kFive, kFive, {0, 0, 0, 0, 6, 0}},
    {"rf", kFive, kFive, {0, 0, 0, 0, 0, 0}},
    {"nm", kFive, kFive, {0, 0, 0, 0, 0, 0}},
    {"rd", kRd, kNone, {0, 0, 0, 0, 0, 0}},
    {"gr", kFive, kNone, {0, 0, 0, 6, 0, 6}},
    {"dr", kFive, kNone, {0, 0, 0, 0, 6, 0}},
    {"dt", kFive, kNone, {0, 0, 0, 6, 0, 0}},
    {"rm", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"rs", kFive, kNone, {0, 0, 0, 6, 0, 0}},
    {"cb", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"bg", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"lo", kFive, kNone, {0, 0, 0, 6, 0, 0}},
    {"kn", kFive, kNone, {0, 6, 0, 0, 0, 0}},
    {"lm", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"mm", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"rn", kFive, kNone, {0, 0, 0, 0, 0, 6}},
    {"fy", kSeven, kNone, {0, 0, 0, 0, 0, 6}},
    {"sd", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"fe", kFive, kNone, {0, 6, 0, 0, 0, 0}},
    {"fl", kFive, kNone, {0, 0, 6, 0, 0, 6}},
    {"wl", kFive, kNone, {0, 0, 0, 0, 0, 0}},
    {"lv", kFive, kNone, {0, 0, 6, 0, 0, 0}},
};

const RaceRule* FindRaceRule(const char* code) {
  for (const RaceRule& rule : kRaceRules) {
    if (std::strcmp(rule.code, code) == 0) return &rule;
  }
  return nullptr;
}

// The row a value picks in `block`, or -1 when the value maps to nothing.
int MappedRow(const TemplateBlock& block, Mapping mapping,
              const RaceArgument& arg) {
  if (!arg.has_value || arg.value < kLowestValue || arg.value > kHighestValue) {
    return -1;
  }
  assert(mapping != Mapping::kNoTable);
  const int position =
      kPositions[static_cast<int>(mapping)][arg.value - kLowestValue];
  assert(position < block.rows);
  return block.first + position;
}

int RandomRow(RandomSource& rng, int first, int rows) {
  return first + static_cast<int>(DrawBelow(rng, static_cast<uint32_t>(rows)));
}

int MappedOrRandomRow(RandomSource& rng, const TemplateBlock& block,
                      Mapping mapping, const RaceArgument& arg) {
  const int row = MappedRow(block, mapping, arg);
  return row >= 0 ? row : RandomRow(rng, block.first, block.rows);
}

int ChooseRow(RandomSource& rng, const RaceRule& rule,
              const RaceArgument& arg) {
  const TemplateBlock only = FindTemplateBlock(rule.code, TemplateTable::kOnly);
  if (only.rows > 0) return MappedOrRandomRow(rng, only, rule.mapping, arg);
  const TemplateBlock first =
      FindTemplateBlock(rule.code, TemplateTable::kFirst);
  const TemplateBlock second =
      FindTemplateBlock(rule.code, TemplateTable::kSecond);
  assert(rule.second_mapping != Mapping::kNoTable);
  if (arg.table == '1') {
    if (arg.has_value && arg.value == kAdventurerValue) {
      const TemplateBlock adventurer =
          FindTemplateBlock(rule.code, TemplateTable::kAdventurer);
      if (adventurer.rows > 0) {
        assert(adventurer.first == kAdventurerRow);
        return adventurer.first;
      }
    }
    return MappedOrRandomRow(rng, first, rule.mapping, arg);
  }
  if (arg.table == '2') {
    return MappedOrRandomRow(rng, second, rule.second_mapping, arg);
  }
  // No table: any birth of both tables, the value unused.  Table Ⅱ follows
  // table Ⅰ, and the adventurer lies outside them.
  assert(second.first == first.first + first.rows);
  return RandomRow(rng, first.first, first.rows + second.rows);
}

}  // namespace

RaceArgument ParseRaceArgument(const char* race) {
  RaceArgument arg;
  if (race[0] == '\0' || race[1] == '\0') return arg;
  arg.code[0] = race[0];
  arg.code[1] = race[1];
  arg.table = race[2];
  if (arg.table == '\0') return arg;
  const char* p = race + 3;
  arg.has_value = ReadWrappedInt(&p, &arg.value);
  return arg;
}

bool ChooseTemplate(RandomSource& rng, const char* race,
                    TemplateChoice* choice) {
  const RaceArgument arg = ParseRaceArgument(race);
  const RaceRule* rule = FindRaceRule(arg.code);
  if (rule == nullptr) return false;
  choice->row = ChooseRow(rng, *rule, arg);
  choice->bonus = rule->bonus;
  assert(choice->row >= 0 && choice->row < kTemplateRows);
  return true;
}

}  // namespace nuruka
