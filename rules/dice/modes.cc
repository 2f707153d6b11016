// Tested by modes_test.cc.
#include "rules/dice/modes.h"

#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/dice/random_source.h"

namespace nuruka {
namespace {

// The luck-stock face tables, one row per level (0 to 8), twelve positions
// each.  Level 4 is the even table; lower levels hold more low faces, higher
// levels more high faces.  Check columns: row sums 33 35 36 39 42 45 48 49 51.
const int8_t ls_dice[9][12] = {
    {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6},  // 0
    {1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 5, 6},  // 1
    {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 5, 6},  // 2
    {1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6},  // 3
    {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6},  // 4
    {1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6},  // 5
    {1, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6},  // 6
    {1, 2, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6},  // 7
    {1, 2, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6},  // 8
};
constexpr uint32_t kLuckStockPositions = 12;

// A luck-stock level is the first whose bound LSP lies below; 80 or more is
// the top level.  LSP only moves in halves, so these comparisons are exact.
constexpr double kLevelBelow[] = {-80, -40, -20, -10, 10, 20, 40, 80};
constexpr int kTopLevel = 8;

// The ラズモ triples.  The second table differs from the first only at index
// 4 (2,3,5 instead of 2,3,6); the game has always shown it that way, so the
// two tables are kept apart rather than folded into one.
const int8_t kFirstTriples[8][3] = {
    {1, 2, 3}, {1, 2, 4}, {1, 3, 5}, {1, 4, 5},
    {2, 3, 6}, {2, 4, 6}, {3, 5, 6}, {4, 5, 6},
};
const int8_t kSecondTriples[8][3] = {
    {1, 2, 3}, {1, 2, 4}, {1, 3, 5}, {1, 4, 5},
    {2, 3, 5}, {2, 4, 6}, {3, 5, 6}, {4, 5, 6},
};
// Only outputs whose tenth falls below 64 (8 x 8 triple pairs) fire: 640 of
// the 2^32 outputs.
constexpr uint32_t kJackpotChances = 64;

constexpr int32_t kCursedOneIn = 20;

// The ラズモ check: one output; below 640 the roll becomes six faces.  The
// text deliberately has no closing bracket (the evaluator adds its own ")").
bool RollJackpot(const Roller& roller, int32_t* sum) {
  const uint32_t r = roller.rng.genrand() / 10;
  if (r >= kJackpotChances) return false;
  const int8_t* a = kFirstTriples[r % 8];
  const int8_t* b = kSecondTriples[r / 8];
  roller.out.emit("[%u,%u,%u,%u,%u,%u", static_cast<unsigned>(a[0]),
                  static_cast<unsigned>(a[1]), static_cast<unsigned>(a[2]),
                  static_cast<unsigned>(b[0]), static_cast<unsigned>(b[1]),
                  static_cast<unsigned>(b[2]));
  *sum = a[0] + a[1] + a[2] + b[0] + b[1] + b[2];
  return true;
}

// The cursed check: one output read as a signed number fires when it is an
// exact multiple of 20 under truncating division.  Reading it signed is what
// makes 2^32 - 20 (that is, -20) fire and 2^32 - 16 not.
bool RollCursed(const Roller& roller, int32_t num, int32_t* sum) {
  const int32_t x = static_cast<int32_t>(roller.rng.genrand());
  if (x % kCursedOneIn != 0) return false;
  roller.out.emit("1");
  for (int32_t i = 1; i < num; ++i) roller.out.emit(",1");
  *sum = DiceThrown(num);
  return true;
}

// Position from a draw below 12: draws 0..10 give positions 1..11 and the
// draw 11 gives position 0, so the lowest face of each row is the rarest
// way in.
uint32_t LuckStockPosition(uint32_t draw) {
  return (draw + 1) % kLuckStockPositions;
}

// The luck-stock roll: like a plain roll (2k - 1 outputs), but each face is
// read from the row of the level the balance had when the roll began, and
// every face moves the balance away from its own side of 3.5.
int32_t RollLuckStock(const Roller& roller, int32_t num) {
  DiceModes& modes = roller.modes;
  const int8_t* row = ls_dice[LuckStockLevel(modes.LSP)];
  uint32_t face = static_cast<uint32_t>(
      row[LuckStockPosition(DrawBelow(roller.rng, kLuckStockPositions))]);
  uint32_t sum = face;
  roller.out.emit("%u", face);
  modes.LSP -= face - 3.5;
  for (int32_t i = 1; i < num; ++i) {
    face = static_cast<uint32_t>(row[LuckStockPosition(
        PairedDrawBelow(roller.rng, kLuckStockPositions))]);
    sum += face;
    roller.out.emit(",%u", face);
    modes.LSP -= face - 3.5;
  }
  return static_cast<int32_t>(sum);
}

}  // namespace

bool RollByMode(const Roller& roller, int32_t num, int32_t face,
                int32_t* sum) {
  const DiceModes& modes = roller.modes;
  if (modes.jackpot && num == 2 && face == 6 && RollJackpot(roller, sum)) {
    return true;
  }
  if (modes.cursed && RollCursed(roller, num, sum)) return true;
  if (modes.LSS && face == 6) {
    *sum = RollLuckStock(roller, num);
    return true;
  }
  return false;
}

int LuckStockLevel(double lsp) {
  for (int level = 0; level < kTopLevel; ++level) {
    if (lsp < kLevelBelow[level]) return level;
  }
  return kTopLevel;
}

void CursedDiceOn(DiceModes& modes, Channels& out) {
  modes.cursed = true;
  out.PrintText("あなたのダイスは呪われました\n");
}

void JackpotOn(DiceModes& modes, Channels& out) {
  // Cursed dice cannot be lifted by ラズモ: n is silently ignored.
  if (modes.cursed) return;
  modes.jackpot = true;
  out.PrintText("ラズモを解放しました\n");
}

void JackpotOff(DiceModes& modes, Channels& out) {
  modes.jackpot = false;
  out.PrintText("ラズモを封印しました\n");
}

void ToggleLuckStock(DiceModes& modes, Channels& out) {
  // The balance is kept while the mode is off, so luck owed carries over.
  modes.LSS = !modes.LSS;
  out.PrintText(modes.LSS ? "ラックストックシステム起動\n"
                          : "ラックストックシステム解除\n");
}

}  // namespace nuruka
