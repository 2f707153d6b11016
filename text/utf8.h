// UTF-8 as players type it: one character at a time, and the full-width
// forms of an input method folded to the ASCII that nuruka reads; and
// printf into a string, for the front ends' own UTF-8 texts.
//
// Shared by every front end that takes UTF-8 from a player (nuruka-utf8,
// nuruka-odds, the page's odds), so that one typed line is read alike in
// all of them.
#ifndef NURUKA_TEXT_UTF8_H_
#define NURUKA_TEXT_UTF8_H_

#include <cstddef>
#include <cstdio>  // __MINGW_PRINTF_FORMAT
#include <string>
#include <string_view>

#if defined(__MINGW32__)
// The printf that mingw-w64 links (its own, with %zu and %lld, in C++).
#define NURUKA_PRINTF(f, a) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define NURUKA_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define NURUKA_PRINTF(f, a)
#endif

namespace nuruka {

// printf into a std::string.  The format is always a literal: text from the
// player is appended, never formatted.
std::string Format(const char* format, ...) NURUKA_PRINTF(1, 2);

// The first UTF-8 character of `bytes`.
struct Utf8Char {
  enum class Kind {
    kChar,        // a whole character: `code` and `size` are set
    kIncomplete,  // `bytes` ends inside a character that may still come
    kInvalid,     // the first byte starts no character: skip one byte
  };
  Kind kind;
  char32_t code = 0;
  std::size_t size = 0;
};
Utf8Char FirstUtf8Char(std::string_view bytes);

// Appends the UTF-8 of `code`, a Unicode scalar value (not a surrogate,
// at most U+10FFFF), to *out.
void AppendUtf8(char32_t code, std::string* out);

// Replaces U+FF01..U+FF5E with U+0021..U+007E and U+3000 with a blank;
// every other byte, valid UTF-8 or not, stays as it is.  nuruka reads only
// ASCII in its commands, as on the Windows console it was made for, so
// "ｒ２０＠１０" from an input method in full-width mode must reach it as
// "r20@10".
std::string FoldFullWidth(std::string_view utf8);

}  // namespace nuruka

#endif  // NURUKA_TEXT_UTF8_H_
