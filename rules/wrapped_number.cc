// Tested by rules/line/line_scan_test.cc and rules/odds/odds_roll_test.cc.
#include "rules/wrapped_number.h"

namespace nuruka {

// Takes one optional sign; a lone sign with no digit after it returns false before *text moves.
bool ReadWrappedInt(const char** text, int32_t* value) {
  const char* p = *text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!IsDigit(*p)) return false;
  uint32_t v = 0;
  for (; IsDigit(*p); ++p) AppendDigit(&v, *p);
  // Unsigned negation wraps modulo 2^32, so "-1" gives 4294967295, stored as -1.
  if (negative) v = 0u - v;
  *value = static_cast<int32_t>(v);
  *text = p;
  return true;
}

}  // namespace nuruka
