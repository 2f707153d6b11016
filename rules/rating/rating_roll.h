// The rating roll: r and k lines.  Two dice are rolled on the rating table,
// again and again while a roll reaches the critical value, and one line
// shows every roll, the criticals, the modifier and the grand total.
//
// What a line asks for (RatingRequest) and how one roll of the chain counts
// (RatingChain) are kept apart from the rolling and the text, so that the
// odds of a line are computed by this very code.
#ifndef NURUKA_RULES_RATING_RATING_ROLL_H_
#define NURUKA_RULES_RATING_RATING_ROLL_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuruka {

struct Roller;

// The argument of an r or k line.  Every number is read modulo 2^32, so any
// run of digits wraps instead of overflowing.
struct RatingRequest {
  int32_t rating = 0;
  int32_t critical = 13;  // as typed after @; 13 (none) without an @
  int32_t bonus = 0;      // added to the first roll only (c)
  bool rising = false;    // k: the rating rises after every roll
  // The net modifier, shown as a sign and a number: +3-5 shows "+-2" (the
  // first term's sign, then what the terms come to), +0-5 shows "-5".
  bool minus = false;
  uint32_t modifier = 0;
};

// Reads an r or k line: letters pick the number that digits extend (r1r5
// is rating 15), @ starts the critical value afresh, c the bonus, + and -
// the modifier; every other byte is skipped.  When `skipped` is given, the
// offsets of the skipped bytes are appended to it.
RatingRequest ReadRatingRequest(const char* s,
                                std::vector<std::size_t>* skipped = nullptr);

// One roll of the chain, as the table counts it.
struct RatingStep {
  enum class Kind {
    kAutomaticFailure,  // a 2 on the first roll: nothing, the chain ends
    kNothing,           // a 2 after a critical: nothing, the chain ends
    kBonus,             // the first roll raised by the bonus
    kPlain,             // an ordinary roll
    kJackpot,           // a ラズモ roll above 12, counted in twelves
  };
  Kind kind = Kind::kPlain;
  int32_t row = 0;       // the table row read (the rating, kept in 0..100)
  int32_t roll = 0;      // the roll that was looked up and that the
                         // critical test compares
  uint32_t value = 0;    // what the roll adds to the total
  bool critical = false; // the chain goes on
  int32_t bonus = 0;     // kBonus: the bonus added to the dice
  // kJackpot: the roll counts as `twelves` rolls of 12 worth `top` each,
  // and the rest of it (1 or 2: worth nothing) is worth `rest`.
  int32_t twelves = 0;
  uint32_t top = 0;
  uint32_t rest = 0;
};

// The rule of the chain: which row each roll reads, how the first-roll bonus
// and the critical value count, when the chain ends.  A value type: a copy
// taken before Next() can try another roll from the same point.
class RatingChain {
 public:
  explicit RatingChain(const RatingRequest& request);

  // Counts the next roll, whose two dice came to `dice_total` (2 to 12, or
  // up to 30 for a ラズモ roll).  REQUIRES: !ended().
  RatingStep Next(int32_t dice_total);

  bool ended() const { return ended_; }
  // Rolls counted so far; the criticals are one fewer.
  uint32_t rolls() const { return rolls_; }
  // The rating the next roll will read (the rising rating stops at 100).
  int32_t rating() const { return rating_; }
  // The critical value that counts: as asked for, but 3 at the least.  Above
  // 12 no roll reaches it.
  int32_t critical() const { return critical_; }

  // Two chains are equal when every roll to come counts alike in both, so
  // that the odds can follow the branches of a chain as one.
  bool operator==(const RatingChain& other) const {
    return rating_ == other.rating_ && bonus_ == other.bonus_ &&
           critical_ == other.critical_ && rising_ == other.rising_ &&
           rolls_ == other.rolls_ && ended_ == other.ended_;
  }
  bool operator!=(const RatingChain& other) const { return !(*this == other); }

 private:
  int32_t rating_;
  int32_t bonus_;
  int32_t critical_;
  bool rising_;
  uint32_t rolls_ = 0;
  bool ended_ = false;
};

// The total of a finished chain's values and the request's modifier,
// modulo 2^32.
int32_t RatingTotal(uint32_t chain_sum, const RatingRequest& request);

// Rolls the line `s` and writes one result line without its newline.  Its
// own texts go to the play log and the console only; the faces go out
// through dice(), on every channel.
void rate(const Roller& roller, const char* s);

}  // namespace nuruka

#endif  // NURUKA_RULES_RATING_RATING_ROLL_H_
