// Tested by background_test.cc.
#include "rules/background/background.h"

#include "channels/channels.h"
#include "rules/background/background_lists.h"
#include "rules/data/tables.h"
#include "rules/dice/random_source.h"
#include "rules/error_marker.h"

namespace nuruka {
namespace {

// The entry that three dice select (first 1..4, second and third 1..6), and
// back: the texts are ordered by the dice, first die first.
int32_t EntryOf(int32_t first, int32_t second, int32_t third) {
  return 36 * (first - 1) + 6 * (second - 1) + (third - 1);
}
int32_t FirstDieOf(int32_t entry) { return entry / 36 + 1; }
int32_t SecondDieOf(int32_t entry) { return entry / 6 % 6 + 1; }
int32_t ThirdDieOf(int32_t entry) { return entry % 6 + 1; }

// Emits one entry with the three dice that select it.  For the tables that
// roll the dice this gives back the dice rolled; for the lists of chosen
// entries (tables 5 and 6) it shows the dice a player would have needed.
void EmitEntry(Channels& out, int32_t entry) {
  out.emit("[%d,%d,%d]%s", FirstDieOf(entry), SecondDieOf(entry),
           ThirdDieOf(entry), d_dis[entry]);
}

// Rolls three dice whose first die runs from `lowest` over `first_faces`
// values, and returns the entry they select.  The draws are made first die
// first, and a table whose first die is fixed still makes its draw (below
// 1), so every table of dice uses three draws of the random stream.
int32_t RollEntry(RandomSource& rng, uint32_t lowest, uint32_t first_faces) {
  const uint32_t first = lowest + DrawBelow(rng, first_faces);
  const uint32_t second = 1 + DrawBelow(rng, 6);
  const uint32_t third = 1 + DrawBelow(rng, 6);
  return EntryOf(static_cast<int32_t>(first), static_cast<int32_t>(second),
                 static_cast<int32_t>(third));
}

int32_t PickListed(RandomSource& rng) {
  return s_dis[DrawBelow(rng, kDisListEntries)];
}

// Table 6: mostly one of the fixed triples; one time in 22 a single listed
// entry, shown three times.  The three entries stand on three lines; the
// command loop ends the last.
void RollTriple(Channels& out, RandomSource& rng) {
  const uint32_t row = DrawBelow(rng, kDisTriples + 1);
  int32_t entries[3];
  if (row < static_cast<uint32_t>(kDisTriples)) {
    for (int i = 0; i < 3; ++i) entries[i] = s_dis2[row][i];
  } else {
    entries[0] = entries[1] = entries[2] = PickListed(rng);
  }
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out.emit("\n");
    EmitEntry(out, entries[i]);
  }
}

}  // namespace

void disaster(Channels& out, RandomSource& rng, int32_t table) {
  switch (table) {
    case 2:  // blocks 1 and 2: general facts only
      EmitEntry(out, RollEntry(rng, 1, 2));
      break;
    case 3:  // block 4 alone: why a barbarian lives among the human folk
      EmitEntry(out, RollEntry(rng, 4, 1));
      break;
    case 4:  // all four blocks
      EmitEntry(out, RollEntry(rng, 1, 4));
      break;
    case 5:
      EmitEntry(out, PickListed(rng));
      break;
    case 6:
      RollTriple(out, rng);
      break;
    default:
      // Table 1, blocks 1 to 3.  Any other number, above 6 as well as 0 or
      // below, rolls here too: a first die drawn below the table number
      // would select entries past the end of the texts, or could not be
      // drawn at all.
      EmitEntry(out, RollEntry(rng, 1, 3));
      break;
  }
}

void re_dis(Channels& out, int32_t num) {
  // The decimal digits of num are the dice, first die first.  Anything that
  // is not three digits with the first 1 to 4 and the others 1 to 6 names
  // no entry (or the wrong one), so it gets the tool's in-line marker.
  const int32_t first = num / 100;
  const int32_t second = num / 10 % 10;
  const int32_t third = num % 10;
  if (num < 111 || num > 466 || second < 1 || second > 6 || third < 1 ||
      third > 6) {
    out.EmitText(kErrorMarker);
    return;
  }
  out.emit("%s", d_dis[EntryOf(first, second, third)]);
}

}  // namespace nuruka
