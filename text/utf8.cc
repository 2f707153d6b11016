// Tested by utf8_test.cc.
#include "text/utf8.h"

#include <cstdarg>

namespace nuruka {
namespace {

// Full-width U+FF01..U+FF5E line up one to one with ASCII 0x21..0x7E, so one subtraction folds
// them.
constexpr char32_t kFullWidthFirst = 0xFF01;  // "！"
constexpr char32_t kFullWidthLast = 0xFF5E;   // "～"
constexpr char32_t kIdeographicSpace = 0x3000;

// Continuation bytes look like 10xxxxxx.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Char FirstUtf8Char(std::string_view bytes) {
  // Empty input may still be followed by more bytes, so it counts as cut, not bad.
  if (bytes.empty()) return {Utf8Char::Kind::kIncomplete};
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::size_t size;
  char32_t code;
  char32_t smallest;  // below this the same code has a shorter form
  if (lead < 0x80) return {Utf8Char::Kind::kChar, lead, 1};
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of codes below 0x80;
  // leads above 0xF4 could only give codes above 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {Utf8Char::Kind::kInvalid};
  }
  for (std::size_t i = 1; i < size; ++i) {
    // Running out is checked before the continuation test, so "\xE3\x82" is kIncomplete while
    // "\xE3A" is kInvalid.
    if (i == bytes.size()) return {Utf8Char::Kind::kIncomplete};
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    if (!IsContinuation(next)) return {Utf8Char::Kind::kInvalid};
    code = (code << 6) | (next & 0x3F);
  }
  // This catches overlong forms (E0 80 AF gives 0x2F, below 0x800), surrogates (ED A0 80 gives
  // 0xD800) and codes past U+10FFFF (F4 90 80 80).
  if (code < smallest || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return {Utf8Char::Kind::kInvalid};
  }
  return {Utf8Char::Kind::kChar, code, size};
}

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
    return;
  }
  char32_t lead;  // the lead byte's marker
  int more;       // continuation bytes, six bits of the code each
  if (code < 0x800) {
    lead = 0xC0, more = 1;
  } else if (code < 0x10000) {
    lead = 0xE0, more = 2;
  } else {
    lead = 0xF0, more = 3;
  }
  // U+30A2 gives 0xE0 | 0x3 = E3, then 82 and A2.
  out->push_back(static_cast<char>(lead | code >> (6 * more)));
  for (int i = more - 1; i >= 0; --i) {
    out->push_back(static_cast<char>(0x80 | (code >> (6 * i) & 0x3F)));
  }
}

std::string FoldFullWidth(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Utf8Char c = FirstUtf8Char(utf8.substr(pos));
    // A bad or cut byte is copied alone and decoding resumes at the next byte, so invalid input
    // passes through unchanged.
    if (c.kind != Utf8Char::Kind::kChar) {
      folded += utf8[pos++];
      continue;
    }
    if (c.code >= kFullWidthFirst && c.code <= kFullWidthLast) {
      // U+FF12 ("２") becomes 0xFF12 - 0xFF01 + 0x21 = 0x32, "2".
      folded += static_cast<char>(c.code - kFullWidthFirst + '!');
    } else if (c.code == kIdeographicSpace) {
      folded += ' ';
    } else {
      folded.append(utf8, pos, c.size);
    }
    pos += c.size;
  }
  return folded;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up `args`, so the second try needs its own copy.
  va_copy(again, args);
  char small[128];
  // `n` is the full length without the terminator, even when `small` was too short.
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (n < 0) {
    va_end(again);
    return text;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    // The extra byte is for the terminator that vsnprintf writes, and it is cut off again
    // afterwards.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

}  // namespace nuruka
