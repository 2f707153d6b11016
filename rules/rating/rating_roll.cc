// Tested by rating_roll_test.cc.
#include "rules/rating/rating_roll.h"

#include <cstdint>

#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/rating/rating_table.h"
#include "rules/wrapped_number.h"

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

// The modifier as it is read: a head term and a pending term; the net
// modifier is head_sign * head once the pending term is folded in.  The
// line shows the head term with the head sign, so +3-5 shows +-2.
struct Modifier {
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

// A rating outside the table is read at the nearest edge of it.
int32_t TableRating(int32_t rating) {
  if (rating < kMinRating) return kMinRating;
  if (rating > kMaxRating) return kMaxRating;
  return rating;
}

}  // namespace

RatingRequest ReadRatingRequest(const char* s,
                                std::vector<std::size_t>* skipped) {
  uint32_t rating = 0;
  uint32_t critical = kNoCritical;
  uint32_t bonus = 0;
  Modifier modifier;
  RatingRequest q;
  // Letters pick the number that digits extend and do not clear it (r1r5
  // is rating 15); only @ starts its number afresh.
  uint32_t* target = &rating;
  for (const char* p = s; *p != '\0'; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      AppendDigit(target, c);
    } else if (c == 'r') {
      target = &rating;
    } else if (c == 'k') {
      q.rising = true;
      target = &rating;
    } else if (c == '@') {
      critical = 0;
      target = &critical;
    } else if (c == 'c') {
      target = &bonus;
    } else if (c == '+') {
      target = modifier.Step(kPlus);
    } else if (c == '-') {
      target = modifier.Step(kMinus);
    } else if (skipped != nullptr) {
      skipped->push_back(static_cast<std::size_t>(p - s));
    }
  }
  modifier.Fold();
  q.rating = static_cast<int32_t>(rating);
  q.critical = static_cast<int32_t>(critical);
  q.bonus = static_cast<int32_t>(bonus);
  q.minus = modifier.head_sign == kMinus;
  q.modifier = modifier.head;
  return q;
}

RatingChain::RatingChain(const RatingRequest& request)
    : rating_(request.rating),
      bonus_(request.bonus),
      critical_(request.critical < kLowestCritical ? kLowestCritical
                                                   : request.critical),
      rising_(request.rising) {}

RatingStep RatingChain::Next(int32_t dice_total) {
  RatingStep step;
  step.row = TableRating(rating_);
  step.roll = dice_total;
  const bool first = rolls_ == 0;
  if (dice_total < kMinRoll) {
    // A 2 is an automatic failure on the first roll; after a critical it
    // simply adds nothing.  The bonus does not rescue it.
    step.kind = first ? RatingStep::Kind::kAutomaticFailure
                      : RatingStep::Kind::kNothing;
  } else if (bonus_ > 0) {
    step.kind = RatingStep::Kind::kBonus;
    step.bonus = bonus_;
    // Compared before adding, so a huge bonus cannot overflow.
    step.roll =
        bonus_ >= kMaxRoll - dice_total ? kMaxRoll : dice_total + bonus_;
    step.value = static_cast<uint32_t>(RatingLookup(step.row, step.roll));
  } else if (dice_total > kMaxRoll) {
    // Only a ラズモ roll (up to 30) gets here: it counts as a full 12 for
    // every twelve it holds, then the rest is looked up.  A rest of 1 or 2
    // has no column and adds nothing.
    step.kind = RatingStep::Kind::kJackpot;
    step.top = static_cast<uint32_t>(RatingLookup(step.row, kMaxRoll));
    int32_t rest = dice_total;
    for (; rest > kMaxRoll; rest -= kMaxRoll) ++step.twelves;
    step.rest = rest < kMinRoll
                    ? 0u
                    : static_cast<uint32_t>(RatingLookup(step.row, rest));
    step.value = step.top * static_cast<uint32_t>(step.twelves) + step.rest;
    step.roll = kMaxRoll;
  } else {
    step.kind = RatingStep::Kind::kPlain;
    step.value = static_cast<uint32_t>(RatingLookup(step.row, dice_total));
  }
  bonus_ = 0;
  // Unsigned, so that no chain, however long, can overflow the count.
  ++rolls_;
  // The rising rating stops at 100, the top row.
  if (rising_) {
    rating_ =
        rating_ >= kMaxRating - kRisingStep ? kMaxRating : rating_ + kRisingStep;
  }
  step.critical = step.roll >= critical_;
  ended_ = !step.critical;
  return step;
}

int32_t RatingTotal(uint32_t chain_sum, const RatingRequest& request) {
  const uint32_t sign = request.minus ? kMinus : kPlus;
  return static_cast<int32_t>(chain_sum + sign * request.modifier);
}

void rate(const Roller& roller, const char* s) {
  const RatingRequest q = ReadRatingRequest(s);
  Channels& out = roller.out;
  RatingChain chain(q);
  uint32_t sum = 0;
  while (!chain.ended()) {
    out.WritePlayAndConsole("[");
    const RatingStep step = chain.Next(dice(roller, 2, 6));
    sum += step.value;
    switch (step.kind) {
      case RatingStep::Kind::kAutomaticFailure:
        out.WritePlayAndConsole(":自動失敗]");
        break;
      case RatingStep::Kind::kNothing:
        out.WritePlayAndConsole(":0]");
        break;
      case RatingStep::Kind::kBonus:
        out.WritePlayAndConsole("+%u:%u]", static_cast<unsigned>(step.bonus),
                                step.value);
        break;
      case RatingStep::Kind::kJackpot:
        out.WritePlayAndConsole(":%u", step.top);
        for (int32_t i = 1; i < step.twelves; ++i) {
          out.WritePlayAndConsole("+%u", step.top);
        }
        out.WritePlayAndConsole("+%u]", step.rest);
        break;
      case RatingStep::Kind::kPlain:
        out.WritePlayAndConsole(":%u]", step.value);
        break;
    }
  }
  if (chain.rolls() > 1) {
    out.WritePlayAndConsole("<クリティカル×%d>",
                            static_cast<int32_t>(chain.rolls() - 1));
  }
  if (q.minus) {
    out.WritePlayAndConsole("-%d", static_cast<int32_t>(q.modifier));
  } else {
    out.WritePlayAndConsole("+%d", static_cast<int32_t>(q.modifier));
  }
  out.WritePlayAndConsole("=%d", RatingTotal(sum, q));
}

}  // namespace nuruka
