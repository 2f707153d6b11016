// Numbers as nuruka reads them from what a player types: decimal digits
// taken modulo 2^32, so that no run of digits, however long, overflows.
// Every number of every command is read this way.
#ifndef NURUKA_RULES_WRAPPED_NUMBER_H_
#define NURUKA_RULES_WRAPPED_NUMBER_H_

#include <cstdint>

namespace nuruka {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends the digit `c` to *n.  REQUIRES: IsDigit(c).
inline void AppendDigit(uint32_t* n, char c) {
  *n = *n * 10u + static_cast<uint32_t>(c - '0');
}

// Reads an optional sign and the decimal digits after it from *text, which
// is advanced past them, as a signed 32-bit number (4294967295 is -1).
// Returns false (and leaves *text alone) when no digit follows.  Leading
// white space is not skipped.
bool ReadWrappedInt(const char** text, int32_t* value);

}  // namespace nuruka

#endif  // NURUKA_RULES_WRAPPED_NUMBER_H_
