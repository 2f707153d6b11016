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
// often, are the common births.
enum class Mapping { kFiveWay, kSevenWay, kRd, kElevenWay };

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

// A run of template rows that one table of a race occupies.
struct Block {
  int first;
  int rows;  // 0: the race has no such table
  Mapping mapping;
};

struct RaceCode {
  char code[3];
  Block table1;         // a single-table race's only block
  Block table2;         // directly after table1 for the two-table races
  int8_t bonus[6];      // added to the printed A..F
  bool has_adventurer;  // table Ⅰ with value 13 is the adventurer
};

constexpr Block kNone = {0, 0, Mapping::kFiveWay};

// Value that, in human table Ⅰ, makes the adventurer instead of a birth: no
// two dice show it, so it is asked for on purpose.
constexpr int32_t kAdventurerValue = 13;

constexpr Mapping kFive = Mapping::kFiveWay;
constexpr Mapping kSeven = Mapping::kSevenWay;
constexpr Mapping kEleven = Mapping::kElevenWay;

// Matched in this order; the codes are distinct, so the order only decides
// how soon a code is found.
const RaceCode kRaceCodes[] = {
    {"hu", {0, 7, kSeven}, {7, 11, kEleven}, {0, 0, 0, 0, 0, 0}, true},
    {"el", {19, 7, kSeven}, {26, 5, kFive}, {0, 0, 0, 0, 0, 0}, false},
    {"df", {31, 5, kFive}, {36, 5, kFive}, {6, 0, 0, 0, 0, 6}, false},
    {"tb", {41, 5, kFive}, {46, 5, kFive}, {0, 0, 0, 0, 6, 0}, false},
    {"rf", {51, 5, kFive}, {56, 5, kFive}, {0, 0, 0, 0, 0, 0}, false},
    {"nm", {61, 5, kFive}, {66, 5, kFive}, {0, 0, 0, 0, 0, 0}, false},
    {"rd", {71, 5, Mapping::kRd}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"gr", {76, 5, kFive}, kNone, {0, 0, 0, 6, 0, 6}, false},
    {"dr", {81, 5, kFive}, kNone, {0, 0, 0, 0, 6, 0}, false},
    {"dt", {86, 5, kFive}, kNone, {0, 0, 0, 6, 0, 0}, false},
    {"rm", {91, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"rs", {96, 5, kFive}, kNone, {0, 0, 0, 6, 0, 0}, false},
    {"cb", {101, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"bg", {106, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"lo", {111, 5, kFive}, kNone, {0, 0, 0, 6, 0, 0}, false},
    {"kn", {116, 5, kFive}, kNone, {0, 6, 0, 0, 0, 0}, false},
    {"lm", {121, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"mm", {126, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"rn", {131, 5, kFive}, kNone, {0, 0, 0, 0, 0, 6}, false},
    {"fy", {136, 7, kSeven}, kNone, {0, 0, 0, 0, 0, 6}, false},
    {"sd", {143, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"fe", {148, 5, kFive}, kNone, {0, 6, 0, 0, 0, 0}, false},
    {"fl", {153, 5, kFive}, kNone, {0, 0, 6, 0, 0, 6}, false},
    {"wl", {158, 5, kFive}, kNone, {0, 0, 0, 0, 0, 0}, false},
    {"lv", {163, 5, kFive}, kNone, {0, 0, 6, 0, 0, 0}, false},
};

const RaceCode* FindRaceCode(const char* code) {
  for (const RaceCode& race : kRaceCodes) {
    if (std::strcmp(race.code, code) == 0) return &race;
  }
  return nullptr;
}

// The row a value picks in `block`, or -1 when the value maps to nothing.
int MappedRow(const Block& block, const RaceArgument& arg) {
  if (!arg.has_value || arg.value < kLowestValue || arg.value > kHighestValue) {
    return -1;
  }
  const int position =
      kPositions[static_cast<int>(block.mapping)][arg.value - kLowestValue];
  assert(position < block.rows);
  return block.first + position;
}

int RandomRow(RandomSource& rng, int first, int rows) {
  return first + static_cast<int>(DrawBelow(rng, static_cast<uint32_t>(rows)));
}

int MappedOrRandomRow(RandomSource& rng, const Block& block,
                      const RaceArgument& arg) {
  const int row = MappedRow(block, arg);
  return row >= 0 ? row : RandomRow(rng, block.first, block.rows);
}

int ChooseRow(RandomSource& rng, const RaceCode& race,
              const RaceArgument& arg) {
  if (race.table2.rows == 0) return MappedOrRandomRow(rng, race.table1, arg);
  if (arg.table == '1') {
    if (race.has_adventurer && arg.has_value && arg.value == kAdventurerValue) {
      return kAdventurerRow;
    }
    return MappedOrRandomRow(rng, race.table1, arg);
  }
  if (arg.table == '2') return MappedOrRandomRow(rng, race.table2, arg);
  // No table: any birth of both tables, the value unused.  The two blocks
  // are adjacent, and the adventurer row lies outside them.
  return RandomRow(rng, race.table1.first, race.table1.rows + race.table2.rows);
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
  const RaceCode* code = FindRaceCode(arg.code);
  if (code == nullptr) return false;
  choice->row = ChooseRow(rng, *code, arg);
  choice->bonus = code->bonus;
  assert(choice->row >= 0 && choice->row < kTemplateRows);
  return true;
}

}  // namespace nuruka
