// Reading numbers and words out of a command line with small scanf-style
// patterns such as "ldc%d", "c%dd%d", "set m%d" and "make %s".
//
// Unlike sscanf, a number never overflows: its exact decimal value is taken
// modulo 2^32 and read as a signed 32-bit number (4294967295 is -1), so no
// run of digits is undefined behaviour.
#ifndef NURUKA_RULES_LINE_LINE_SCAN_H_
#define NURUKA_RULES_LINE_LINE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace nuruka {

// Matches `line` from its first byte against `pattern`:
//   a blank   matches any run of white space, also none;
//   %d        skips white space, then reads a number as ReadWrappedInt
//             (rules/wrapped_number.h);
//   %s        skips white space, then takes the bytes up to white space
//             (at least one);
//   any other byte must equal the line's byte.
// The numbers fill ints[0], ints[1], ... and the word fills *word.  Returns
// how many conversions succeeded before the first mismatch, and sets
// *scanned, when given, to how many bytes of the line the pattern took up to
// there: the command reads none of the bytes after them.
int ScanLine(const char* line, const char* pattern, int32_t* ints = nullptr,
             std::string* word = nullptr, std::size_t* scanned = nullptr);

}  // namespace nuruka

#endif  // NURUKA_RULES_LINE_LINE_SCAN_H_
