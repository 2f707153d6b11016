// The three dice modes that may take over a roll of `dice`, and the commands
// that switch them.
//
//   ラズモ (jackpot; n on, o off): a roll of two six-faced dice very rarely
//       becomes six values;
//   cursed dice (na, for good): about one roll in twenty shows only ones;
//   luck stock (l toggles): six-faced dice come from face tables that lean
//       high after low rolls and low after high rolls.
#ifndef NURUKA_RULES_DICE_MODES_H_
#define NURUKA_RULES_DICE_MODES_H_

#include <cstdint>

namespace nuruka {

class Channels;
struct Roller;

struct DiceModes {
  bool jackpot = false;  // ラズモ mode
  bool cursed = false;   // cursed-dice mode; nothing turns it off
  bool LSS = false;      // luck-stock mode
  double LSP = 0.0;      // luck-stock balance; moves only by (face - 3.5)
};

// The mode checks of `dice`, in order: ラズモ, cursed, luck stock.  Returns
// true when a mode took the roll (its faces emitted, the sum in *sum).  A
// check that does not fire may still have used one output.
bool RollByMode(const Roller& roller, int32_t num, int32_t face,
                int32_t* sum);

// The luck-stock level 0..8 for a balance.
int LuckStockLevel(double lsp);

// The mode commands; each prints its message on the console only, for
// switching a mode is not part of the record of play.
void CursedDiceOn(DiceModes& modes, Channels& out);      // na
void JackpotOn(DiceModes& modes, Channels& out);         // n
void JackpotOff(DiceModes& modes, Channels& out);        // o
void ToggleLuckStock(DiceModes& modes, Channels& out);   // l

}  // namespace nuruka

#endif  // NURUKA_RULES_DICE_MODES_H_
