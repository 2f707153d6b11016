// The dice-expression evaluator: a line such as 2d6+3, d, 3d10-2 or
// 20c10+2d6 read as a sum of dice terms, rating terms and constants.
//
// Reading a line into terms (ReadExpression) is kept apart from evaluating
// them (read), so that whatever else needs to know what a line asks for
// (the odds of a line, the fuzz harness's cost of a line) reads it by this
// very code.
#ifndef NURUKA_RULES_EXPRESSION_EXPR_H_
#define NURUKA_RULES_EXPRESSION_EXPR_H_

#include <cstddef>
#include <cstdint>

namespace nuruka {

struct Roller;

// One term of an expression line.  Numbers are kept as typed, modulo 2^32.
struct ExprTerm {
  enum class Kind { kConstant, kDice, kRating };

  Kind kind = Kind::kConstant;
  uint32_t sign = 1;    // 1 or 2^32 - 1 (that is, -1): added or taken off
  uint32_t first = 0;   // the constant, the dice count or the rating
  uint32_t second = 0;  // the face count or the roll
  char op = '\0';       // the operator that ended the term; '\0' at the end

  // A dice term's faces: no face count (2d, 3d0) means six, and so does a
  // count that wrapped below 1, which no die can have.
  int32_t faces() const {
    const int32_t n = static_cast<int32_t>(second);
    return n < 1 ? 6 : n;
  }
};

class ExprTermSink {
 public:
  virtual ~ExprTermSink() = default;
  virtual void OnTerm(const ExprTerm& term) = 0;
  // The byte at offset `at` of the line was skipped: it is no digit, d, c,
  // + or -.
  virtual void OnSkipped(std::size_t /*at*/) {}
};

// Reads `s` in one left-to-right scan, handing each term to the sink the
// moment an operator or the end of the line closes it.  Returns false, with
// no term read, for a line that starts with a byte other than a digit, d,
// c, + or - (the empty line is an expression: the constant 0); such a line
// skips no byte, it is not read at all.
bool ReadExpression(const char* s, ExprTermSink* sink);

// Evaluates `s` and emits the expression with every dice term replaced by
// its faces and every rating term by its roll and value, then "=" and the
// total.  A line that is no expression emits nothing.
void read(const Roller& roller, const char* s);

}  // namespace nuruka

#endif  // NURUKA_RULES_EXPRESSION_EXPR_H_
