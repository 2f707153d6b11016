// Tested by background_test.cc.
#include "rules/background/background.h"

#include "rules/background/background_lists.h"
#include "rules/data/tables.h"
#include "rules/dice/random_source.h"
#include "engine/line_scan.h"
#include "engine/session.h"

namespace nuruka {
namespace {

// Emits one entry with the three dice that select it.  For the tables that
// roll the dice this gives back the dice rolled; for the lists of chosen
// entries (tables 5 and 6) it shows the dice a player would have needed.
void EmitEntry(Session& s, int32_t index) {
  s.out.emit("[%d,%d,%d]%s", index / 36 + 1, index / 6 % 6 + 1, index % 6 + 1,
             d_dis[index]);
}

// Rolls three dice whose first die runs from `lowest` over `first_faces`
// values, and returns the entry they select.  The draws are made first die
// first, and a table whose first die is fixed still makes its draw (below
// 1), so every table of dice uses three draws of the random stream.
int32_t RollEntry(Session& s, uint32_t lowest, uint32_t first_faces) {
  const uint32_t first = lowest + DrawBelow(s.rng, first_faces);
  const uint32_t second = 1 + DrawBelow(s.rng, 6);
  const uint32_t third = 1 + DrawBelow(s.rng, 6);
  return static_cast<int32_t>(36 * (first - 1) + 6 * (second - 1) +
                              (third - 1));
}

int32_t PickListed(Session& s) {
  return s_dis[DrawBelow(s.rng, kDisListEntries)];
}

// Table 6: mostly one of the fixed triples; one time in 22 a single listed
// entry, shown three times.  The three entries stand on three lines; the
// command loop ends the last.
void RollTriple(Session& s) {
  const uint32_t row = DrawBelow(s.rng, kDisTriples + 1);
  int32_t entries[3];
  if (row < static_cast<uint32_t>(kDisTriples)) {
    for (int i = 0; i < 3; ++i) entries[i] = s_dis2[row][i];
  } else {
    entries[0] = entries[1] = entries[2] = PickListed(s);
  }
  for (int i = 0; i < 3; ++i) {
    if (i > 0) s.out.emit("\n");
    EmitEntry(s, entries[i]);
  }
}

}  // namespace

void disaster(Session& s, int32_t table) {
  switch (table) {
    case 2:  // blocks 1 and 2: general facts only
      EmitEntry(s, RollEntry(s, 1, 2));
      break;
    case 3:  // block 4 alone: why a barbarian lives among the human folk
      EmitEntry(s, RollEntry(s, 4, 1));
      break;
    case 4:  // all four blocks
      EmitEntry(s, RollEntry(s, 1, 4));
      break;
    case 5:
      EmitEntry(s, PickListed(s));
      break;
    case 6:
      RollTriple(s);
      break;
    default:
      // Table 1, blocks 1 to 3.  Any other number, above 6 as well as 0 or
      // below, rolls here too: a first die drawn below the table number
      // would select entries past the end of the texts, or could not be
      // drawn at all.
      EmitEntry(s, RollEntry(s, 1, 3));
      break;
  }
}

void re_dis(Session& s, int32_t num) {
  // The decimal digits of num are the dice, first die first.  Anything that
  // is not three digits with the first 1 to 4 and the others 1 to 6 names
  // no entry (or the wrong one), so it gets the tool's in-line marker.
  const int32_t first = num / 100;
  const int32_t second = num / 10 % 10;
  const int32_t third = num % 10;
  if (num < 111 || num > 466 || second < 1 || second > 6 || third < 1 ||
      third > 6) {
    s.out.emit("[エラー]");
    return;
  }
  s.out.emit("%s", d_dis[36 * (first - 1) + 6 * (second - 1) + (third - 1)]);
}

bool IsReDisLine(const char* line) {
  int32_t num = 0;
  return ScanLine(line, "ldc%d", &num) == 1 && num > 100;
}

Flow DisasterCommand(Session& s, const char* line) {
  // Only a third byte 1 to 6 names a table; then every digit that follows
  // counts, so ld12 asks for table 12 (and so rolls as table 1).
  int32_t table = 1;
  if (line[0] != '\0' && line[1] != '\0' && line[2] >= '1' && line[2] <= '6') {
    ScanLine(line, "ld%d", &table);
  }
  disaster(s, table);
  return Flow::kGoOn;
}

Flow ReDisCommand(Session& s, const char* line) {
  int32_t num = 0;
  if (ScanLine(line, "ldc%d", &num) == 1) re_dis(s, num);
  return Flow::kGoOn;
}

}  // namespace nuruka
