// The large constant tables of nuruka, declared here and defined as readable
// UTF-8 source data in the .cc files beside this header (the build stores
// their texts as CP932 bytes: cmake/cp932_texts.cmake).  Only records,
// arrays and their sizes live here; the rules that read them live with their
// subsystems.
#ifndef NURUKA_RULES_DATA_TABLES_H_
#define NURUKA_RULES_DATA_TABLES_H_

#include <cstdint>

#include "platform/cp932.h"

namespace nuruka {

// Rating table: row = rating 0..100, column = two-dice roll - 3 (roll 3..12).
// Defined in data/rating_table.cc.
constexpr int kRatingRows = 101;
constexpr int kRatingColumns = 10;
extern const int32_t d_rate[kRatingRows][kRatingColumns];

// Background texts: entry 36*(first-1) + 6*(second-1) + (third-1) of three
// dice, first 1..4, second and third 1..6.  Each is a zero-terminated CP932
// text of at most 127 bytes.  Defined in data/background_texts.cc.
constexpr int kBackgroundEntries = 144;
constexpr int kBackgroundTextBytes = 128;
extern const char d_dis[kBackgroundEntries][kBackgroundTextBytes];

// One character template, the record of the table `make`
// (character/templates.h): race and birth exactly as printed, zero-terminated
// CP932, the base values 技 (tech), 体 (body) and 心 (mind), and the number of
// six-sided dice (1 or 2) rolled for each ability A..F.  A plain record, so
// that a row of the data below holds one as written and start-up copies it
// whole; a text too long for its field does not compile.
struct C_CHAR {
  char race[32];
  char birth[32];
  int8_t tech, body, mind;
  int8_t a, b, c, d, e, f;
};

// Which of a race code's tables a template row belongs to.  Six codes have
// two tables, which the make command tells apart by a digit; the adventurer
// is a table of one row of its own, reached only by asking for it.
enum class TemplateTable : int8_t {
  kOnly,        // the one table of a single-table code
  kFirst,       // table Ⅰ (digit 1)
  kSecond,      // table Ⅱ (digit 2)
  kAdventurer,  // 人間/冒険者, whose base values are rolled
};

// A row of the template data: the race code that names it in the make
// command (two lower-case letters), its table, and the template.  Defined in
// data/templates.cc, in table index order; the rows of one table are
// consecutive.
struct TemplateRow {
  char code[3];
  TemplateTable table;
  C_CHAR record;
};
constexpr int kTemplateRows = 168;
extern const TemplateRow kTemplates[kTemplateRows];

}  // namespace nuruka

#endif  // NURUKA_RULES_DATA_TABLES_H_
