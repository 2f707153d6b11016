// Tested by expr_test.cc.
//
// The evaluator reads a line once, left to right, with no look-ahead,
// precedence or brackets: each term is added to or taken off the total the
// moment an operator or the end of the line closes it, and its text is
// emitted then, so the output mirrors the line term by term.
//
// All numbers are kept as uint32_t and only shown or passed on as signed
// 32-bit values: whatever digits a player types, they wrap at 32 bits
// instead of overflowing.
#include "rules/expression/expr.h"

#include <cstdint>

#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/error_marker.h"
#include "rules/rating/rating_table.h"
#include "rules/wrapped_number.h"

namespace nuruka {
namespace {

int32_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

// The reading of a line: which number digits extend, and what kind of term
// is open.
class TermReader {
 public:
  explicit TermReader(ExprTermSink* sink) : sink_(sink) {}

  // Acts on one byte of the line.  Every byte that is not a digit, d, c, +
  // or - (blanks, the newline, D and C, Shift-JIS bytes) is skipped: then
  // Take returns false.
  bool Take(char c) {
    if (IsDigit(c)) {
      AppendDigit(to_second_ ? &term_.second : &term_.first, c);
    } else if (c == 'd') {
      // "d" alone is 2d6: a missing count means two dice.
      if (term_.first == 0) term_.first = 2;
      if (term_.kind == ExprTerm::Kind::kConstant) {
        term_.kind = ExprTerm::Kind::kDice;
      }
      to_second_ = true;
      term_.second = 0;
    } else if (c == 'c') {
      // c makes a rating term of whatever came before it, 2d6c8 included;
      // a later d does not undo that.
      term_.kind = ExprTerm::Kind::kRating;
      to_second_ = true;
      term_.second = 0;
    } else if (c == '+' || c == '-') {
      EndTerm(c);
      term_.sign = c == '+' ? 1u : ~0u;
    } else {
      return false;
    }
    return true;
  }

  void Finish() { EndTerm('\0'); }

 private:
  void EndTerm(char op) {
    term_.op = op;
    sink_->OnTerm(term_);
    const uint32_t sign = term_.sign;
    term_ = ExprTerm();
    term_.sign = sign;
    to_second_ = false;
  }

  ExprTermSink* sink_;
  ExprTerm term_;
  bool to_second_ = false;  // digits extend second, not first
};

class Evaluator : public ExprTermSink {
 public:
  explicit Evaluator(const Roller& roller) : roller_(roller) {}

  void OnTerm(const ExprTerm& term) override {
    switch (term.kind) {
      case ExprTerm::Kind::kConstant:
        total_ += term.first * term.sign;
        if (term.op == '\0') {
          roller_.out.emit("%d", AsSigned(term.first));
        } else {
          roller_.out.emit("%d%c", AsSigned(term.first), term.op);
        }
        return;
      case ExprTerm::Kind::kDice:
        DiceTerm(term);
        break;
      case ExprTerm::Kind::kRating:
        RatingTerm(term);
        break;
    }
    if (term.op != '\0') roller_.out.emit("%c", term.op);
  }

  // Writes the total once the last term is in.
  void Finish() { roller_.out.emit("=%d", AsSigned(total_)); }

 private:
  void DiceTerm(const ExprTerm& term) {
    roller_.out.emit("(");
    const uint32_t sum = static_cast<uint32_t>(
        dice(roller_, AsSigned(term.first), term.faces()));
    total_ += sum * term.sign;
    roller_.out.emit(")");
  }

  // A term outside the table (a roll below 3 or above 12, a rating outside
  // 0 to 100) shows a marker and adds nothing, and the line goes on as
  // after any other term.
  void RatingTerm(const ExprTerm& term) {
    const int32_t rating = AsSigned(term.first);
    const int32_t roll = AsSigned(term.second);
    if (!InRatingTable(rating, roll)) {
      roller_.out.EmitText(kErrorMarker);
      return;
    }
    const uint32_t value = static_cast<uint32_t>(RatingLookup(rating, roll));
    total_ += value * term.sign;
    roller_.out.emit("[%u:%u]", term.second, value);
  }

  const Roller& roller_;
  uint32_t total_ = 0;
};

}  // namespace

bool ReadExpression(const char* s, ExprTermSink* sink) {
  const char first = s[0];
  // Only a line that opens like an expression is one; anything else that
  // reaches the evaluator (a stray word, a leading blank) shows nothing.
  if (first != '\0' && !IsDigit(first) && first != 'd' &&
      first != 'c' && first != '+' && first != '-') {
    return false;
  }
  TermReader reader(sink);
  for (const char* p = s; *p != '\0'; ++p) {
    if (!reader.Take(*p)) sink->OnSkipped(static_cast<std::size_t>(p - s));
  }
  reader.Finish();
  return true;
}

void read(const Roller& roller, const char* s) {
  Evaluator evaluator(roller);
  if (ReadExpression(s, &evaluator)) evaluator.Finish();
}

}  // namespace nuruka
