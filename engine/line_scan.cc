#include "engine/line_scan.h"

namespace nuruka {
namespace {

// The white space of the C locale, which is what scanf skips.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void SkipSpace(const char** p) {
  while (IsSpace(**p)) ++*p;
}

}  // namespace

bool ReadWrappedInt(const char** text, int32_t* value) {
  const char* p = *text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return false;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) v = 0u - v;
  *value = static_cast<int32_t>(v);
  *text = p;
  return true;
}

int ScanLine(const char* line, const char* pattern, int32_t* ints,
             std::string* word) {
  int done = 0;
  const char* p = line;
  for (const char* f = pattern; *f != '\0'; ++f) {
    if (*f == ' ') {
      SkipSpace(&p);
    } else if (f[0] == '%' && f[1] == 'd') {
      ++f;
      SkipSpace(&p);
      if (!ReadWrappedInt(&p, &ints[done])) return done;
      ++done;
    } else if (f[0] == '%' && f[1] == 's') {
      ++f;
      SkipSpace(&p);
      const char* start = p;
      while (*p != '\0' && !IsSpace(*p)) ++p;
      if (p == start) return done;
      word->assign(start, p);
      ++done;
    } else if (*p++ != *f) {
      return done;
    }
  }
  return done;
}

}  // namespace nuruka
