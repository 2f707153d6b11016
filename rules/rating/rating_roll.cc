// Tested by rating_roll_test.cc and rating_agreement_test.cc.
#include "rules/rating/rating_roll.h"

#include <cstdint>

#include "rules/dice/dice.h"
#include "engine/session.h"
#include "rules/rating/rating_table.h"

namespace nuruka {
namespace {

constexpr uint32_t kPlus = 1;
constexpr uint32_t kMinus = ~0u;  // -1 modulo 2^32

// With no @ the critical value lies above every two-dice total.
constexpr int32_t kNoCritical = 13;
// A critical value of 2 or less would be reached by every roll and the
// chain would never end, so the lowest one that counts is 3.
constexpr int32_t kLowestCritical = 3;
constexpr int32_t kRisingStep = 10;

// What the argument of an r or k line asks for.  Every number is read in
// uint32_t, so any run of digits wraps at 32 bits instead of overflowing.
struct Request {
  uint32_t rating = 0;
  uint32_t critical = kNoCritical;
  uint32_t bonus = 0;  // added to the first roll only
  bool rising = false;
  // The modifier is kept as a head term and a pending term; the net
  // modifier is head_sign * head once the pending term is folded in.  The
  // line shows the head term with the head sign, so +3-5 shows +-2.
  uint32_t head_sign = kPlus;
  uint32_t head = 0;
  uint32_t pending_sign = kPlus;
  uint32_t pending = 0;

  void Fold() {
    head += pending_sign * pending * head_sign;
    pending = 0;
  }

  // The + or - of a modifier.  While the head term is still 0 the sign
  // replaces its sign (so +0-5 is -5); afterwards it starts a new pending
  // term, once the last one is folded in.
  uint32_t* Step(uint32_t sign) {
    if (head == 0) {
      head_sign = sign;
      return &head;
    }
    Fold();
    pending_sign = sign;
    return &pending;
  }
};

// Letters pick the number that digits extend and do not clear it (r1r5 is
// rating 15); only @ starts its number afresh.  Every other byte is
// skipped: blanks, the newline, capitals, Shift-JIS bytes.
Request ReadRequest(const char* s) {
  Request q;
  uint32_t* target = &q.rating;
  for (const char* p = s; *p != '\0'; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      *target = *target * 10u + static_cast<uint32_t>(c - '0');
    } else if (c == 'r') {
      target = &q.rating;
    } else if (c == 'k') {
      q.rising = true;
      target = &q.rating;
    } else if (c == '@') {
      q.critical = 0;
      target = &q.critical;
    } else if (c == 'c') {
      target = &q.bonus;
    } else if (c == '+') {
      target = q.Step(kPlus);
    } else if (c == '-') {
      target = q.Step(kMinus);
    }
  }
  q.Fold();
  return q;
}

// A rating outside the table is read at the nearest edge of it.
int32_t TableRating(int32_t rating) {
  if (rating < kMinRating) return kMinRating;
  if (rating > kMaxRating) return kMaxRating;
  return rating;
}

// Rolls one link of the chain and writes its "[...]" part; returns the roll
// that the critical test compares: the dice total, raised by the bonus and
// capped at 12, or 12 after a roll above 12.
int32_t RollOnce(Session& s, int32_t rating, int32_t bonus, bool first,
                 uint32_t* total) {
  const int32_t row = TableRating(rating);
  s.out.WritePlayAndConsole("[");
  int32_t roll = dice(s, 2, 6);
  if (roll < kMinRoll) {
    // A 2 is an automatic failure on the first roll; after a critical it
    // simply adds nothing.  The bonus does not rescue it.
    if (first) {
      s.out.WritePlayAndConsole(":自動失敗]");
    } else {
      s.out.WritePlayAndConsole(":0]");
    }
    return roll;
  }
  if (bonus > 0) {
    s.out.WritePlayAndConsole("+%u", static_cast<unsigned>(bonus));
    // Compared before adding, so a huge bonus cannot overflow.
    roll = bonus >= kMaxRoll - roll ? kMaxRoll : roll + bonus;
  } else if (roll > kMaxRoll) {
    // Only a ラズモ roll (up to 30) gets here: it counts as a full 12 for
    // every twelve it holds, then the rest is looked up.  A rest of 1 or 2
    // has no column and adds nothing.
    const uint32_t top = static_cast<uint32_t>(RatingLookup(row, kMaxRoll));
    s.out.WritePlayAndConsole(":%u", top);
    *total += top;
    roll -= kMaxRoll;
    for (; roll > kMaxRoll; roll -= kMaxRoll) {
      s.out.WritePlayAndConsole("+%u", top);
      *total += top;
    }
    const uint32_t rest =
        roll < kMinRoll ? 0u : static_cast<uint32_t>(RatingLookup(row, roll));
    s.out.WritePlayAndConsole("+%u]", rest);
    *total += rest;
    return kMaxRoll;
  }
  const uint32_t value = static_cast<uint32_t>(RatingLookup(row, roll));
  s.out.WritePlayAndConsole(":%u]", value);
  *total += value;
  return roll;
}

}  // namespace

void rate(Session& session, const char* s) {
  const Request q = ReadRequest(s);
  int32_t rating = static_cast<int32_t>(q.rating);
  int32_t bonus = static_cast<int32_t>(q.bonus);
  int32_t critical = static_cast<int32_t>(q.critical);
  if (critical < kLowestCritical) critical = kLowestCritical;

  uint32_t total = 0;
  // Unsigned, so that no chain, however long, can overflow the count.
  uint32_t rolls = 0;
  int32_t roll = 0;
  do {
    roll = RollOnce(session, rating, bonus, rolls == 0, &total);
    bonus = 0;
    ++rolls;
    // The rising rating stops at 100, the top row.
    if (q.rising) {
      rating = rating >= kMaxRating - kRisingStep ? kMaxRating
                                                  : rating + kRisingStep;
    }
  } while (roll >= critical);

  if (rolls > 1) {
    session.out.WritePlayAndConsole("<クリティカル×%d>",
                                    static_cast<int32_t>(rolls - 1));
  }
  total += q.head_sign * q.head;
  if (q.head_sign == kMinus) {
    session.out.WritePlayAndConsole("-%d", static_cast<int32_t>(q.head));
  } else {
    session.out.WritePlayAndConsole("+%d", static_cast<int32_t>(q.head));
  }
  session.out.WritePlayAndConsole("=%d", static_cast<int32_t>(total));
}

Flow RateCommand(Session& session, const char* line) {
  rate(session, line);
  return Flow::kGoOn;
}

}  // namespace nuruka
