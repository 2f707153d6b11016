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

// One character template as written in the source data: race and birth as
// printed, the base values 技 (tech), 体 (body), 心 (mind), and the number of
// six-sided dice rolled for each ability A..F.  Defined in
// data/templates.cc, in table index order.
struct TemplateRow {
  const char* race;
  const char* birth;
  int8_t tech, body, mind;
  int8_t a, b, c, d, e, f;
};
constexpr int kTemplateRows = 168;
extern const TemplateRow kTemplates[kTemplateRows];

}  // namespace nuruka

#endif  // NURUKA_RULES_DATA_TABLES_H_
