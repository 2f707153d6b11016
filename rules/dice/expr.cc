// Tested by expr_test.cc and rating_agreement_test.cc.
//
// The evaluator reads a line once, left to right, with no look-ahead,
// precedence or brackets: each term is added to or taken off the total the
// moment an operator or the end of the line closes it, and its text is
// emitted then, so the output mirrors the line term by term.
//
// All numbers are kept as uint32_t and only shown or passed on as signed
// 32-bit values: whatever digits a player types, they wrap at 32 bits
// instead of overflowing.
#include "rules/dice/expr.h"

#include <cstdint>

#include "rules/dice/dice.h"
#include "engine/session.h"
#include "rules/rating/rating_table.h"

namespace nuruka {
namespace {

int32_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

class Evaluator {
 public:
  explicit Evaluator(Session& s) : s_(s) {}

  // Acts on one byte of the line.  Every byte that is not a digit, d, c, +
  // or - (blanks, the newline, D and C, Shift-JIS bytes) is skipped.
  void Take(char c) {
    if (c >= '0' && c <= '9') {
      uint32_t& n = to_second_ ? second_ : first_;
      n = n * 10u + static_cast<uint32_t>(c - '0');
    } else if (c == 'd') {
      // "d" alone is 2d6: a missing count means two dice.
      if (first_ == 0) first_ = 2;
      to_second_ = true;
      second_ = 0;
    } else if (c == 'c') {
      // c makes a rating term of whatever came before it, 2d6c8 included;
      // a later d does not undo that.
      to_second_ = true;
      second_ = 0;
      rating_term_ = true;
    } else if (c == '+' || c == '-') {
      EndTerm(c);
      sign_ = c == '+' ? 1u : ~0u;
      first_ = 0;
    }
  }

  // Closes the last term and writes the total.
  void Finish() {
    EndTerm('\0');
    s_.out.emit("=%d", AsSigned(total_));
  }

 private:
  // Ends the current term; `op` is the operator that ended it, or '\0' at
  // the end of the line.
  void EndTerm(char op) {
    if (!to_second_) {
      total_ += first_ * sign_;
      if (op == '\0') {
        s_.out.emit("%d", AsSigned(first_));
      } else {
        s_.out.emit("%d%c", AsSigned(first_), op);
      }
      return;
    }
    if (rating_term_) {
      EndRatingTerm();
    } else {
      EndDiceTerm();
    }
    second_ = 0;
    rating_term_ = false;
    to_second_ = false;
    if (op != '\0') s_.out.emit("%c", op);
  }

  void EndDiceTerm() {
    // No face count (2d, 3d0) means six faces; so does a count that wrapped
    // below 1, which no die can have.
    const int32_t faces = AsSigned(second_) < 1 ? 6 : AsSigned(second_);
    s_.out.emit("(");
    first_ = static_cast<uint32_t>(dice(s_, AsSigned(first_), faces));
    total_ += first_ * sign_;
    s_.out.emit(")");
  }

  // A term outside the table (a roll below 3 or above 12, a rating outside
  // 0 to 100) shows a marker and adds nothing, and the line goes on as
  // after any other term.
  void EndRatingTerm() {
    const int32_t rating = AsSigned(first_);
    const int32_t roll = AsSigned(second_);
    if (!InRatingTable(rating, roll)) {
      s_.out.emit("[エラー]");
      return;
    }
    first_ = static_cast<uint32_t>(RatingLookup(rating, roll));
    total_ += first_ * sign_;
    s_.out.emit("[%u:%u]", second_, first_);
  }

  Session& s_;
  uint32_t total_ = 0;
  uint32_t sign_ = 1;       // 1 or 2^32 - 1, that is -1
  uint32_t first_ = 0;      // dice count, rating or constant
  uint32_t second_ = 0;     // face count or roll
  bool to_second_ = false;  // digits extend second_, not first_
  bool rating_term_ = false;
};

}  // namespace

void read(Session& session, const char* s) {
  const char first = s[0];
  // Only a line that opens like an expression is one; anything else that
  // reaches the evaluator (a stray word, a leading blank) shows nothing.
  if (first != '\0' && !(first >= '0' && first <= '9') && first != 'd' &&
      first != 'c' && first != '+' && first != '-') {
    return;
  }
  Evaluator evaluator(session);
  for (const char* p = s; *p != '\0'; ++p) evaluator.Take(*p);
  evaluator.Finish();
}

Flow ExpressionCommand(Session& session, const char* line) {
  read(session, line);
  return Flow::kGoOn;
}

}  // namespace nuruka
