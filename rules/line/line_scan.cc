// Tested by line_scan_test.cc.
#include "rules/line/line_scan.h"

#include "rules/wrapped_number.h"

namespace nuruka {
namespace {

// The white space of the C locale, which is what scanf skips.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void SkipSpace(const char** p) {
  while (IsSpace(**p)) ++*p;
}

// Matches from *p on, leaving *p after the last byte matched.
int Scan(const char** p, const char* pattern, int32_t* ints,
         std::string* word) {
  int done = 0;
  for (const char* f = pattern; *f != '\0'; ++f) {
    if (*f == ' ') {
      SkipSpace(p);
    } else if (f[0] == '%' && f[1] == 'd') {
      ++f;
      SkipSpace(p);
      if (!ReadWrappedInt(p, &ints[done])) return done;
      ++done;
    } else if (f[0] == '%' && f[1] == 's') {
      ++f;
      SkipSpace(p);
      const char* start = *p;
      while (**p != '\0' && !IsSpace(**p)) ++*p;
      if (*p == start) return done;
      word->assign(start, *p);
      ++done;
    } else if (**p != *f) {
      return done;
    } else {
      ++*p;
    }
  }
  return done;
}

}  // namespace

int ScanLine(const char* line, const char* pattern, int32_t* ints,
             std::string* word, std::size_t* scanned) {
  const char* p = line;
  const int done = Scan(&p, pattern, ints, word);
  if (scanned != nullptr) *scanned = static_cast<std::size_t>(p - line);
  return done;
}

}  // namespace nuruka

