// The UTF-8 that players type. Inputs are u8 literals, which stay UTF-8
// whatever the execution character set of this file.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace nuruka {
namespace {

TEST(Utf8Test, FirstUtf8CharTellsACutCharacterFromABadOne) {
  using Kind = Utf8Char::Kind;
  // "\xF5" is refused as a lead, since it could only begin a code above U+10FFFF; "\x82" is a
  // continuation byte with no lead before it.
  static const struct {
    const char* bytes;
    Kind kind;
    char32_t code;
    std::size_t size;
  } kCases[] = {
      {"a", Kind::kChar, 'a', 1},
      {u8"ア", Kind::kChar, 0x30A2, 3},
      {u8"🎲", Kind::kChar, 0x1F3B2, 4},
      {"", Kind::kIncomplete, 0, 0},
      {"\xE3\x82", Kind::kIncomplete, 0, 0},
      {"\xE3"
       "A",
       Kind::kInvalid, 0, 0},
      {"\x82", Kind::kInvalid, 0, 0},
      {"\xF5\x80\x80\x80", Kind::kInvalid, 0, 0},
  };
  // Each `bytes` converts to a string_view that ends at its first NUL, so "" reaches FirstUtf8Char
  // as an empty view.
  for (const auto& c : kCases) {
    const Utf8Char got = FirstUtf8Char(c.bytes);
    EXPECT_EQ(c.kind, got.kind) << c.bytes;
    EXPECT_EQ(c.code, got.code) << c.bytes;
    EXPECT_EQ(c.size, got.size) << c.bytes;
  }
}

TEST(Utf8Test, AppendUtf8WritesWhatFirstUtf8CharReads) {
  // The first and last code of each length.
  static const struct {
    char32_t code;
    std::size_t size;
  } kCases[] = {{0x0, 1},    {0x7F, 1},     {0x80, 2},    {0x7FF, 2},
                {0x800, 3},  {0xFFFF, 3},   {0x10000, 4}, {0x10FFFF, 4}};
  for (const auto& c : kCases) {
    // The leading "x" shows that AppendUtf8 appends rather than replaces; substr(1) and size() - 1
    // look only at the bytes it added.
    std::string bytes = "x";
    // Code 0 becomes one NUL byte, which the std::string keeps, so its size still comes out as 1.
    AppendUtf8(c.code, &bytes);
    const Utf8Char got = FirstUtf8Char(std::string_view(bytes).substr(1));
    EXPECT_EQ(Utf8Char::Kind::kChar, got.kind) << std::hex << c.code;
    EXPECT_EQ(c.code, got.code) << std::hex << c.code;
    EXPECT_EQ(c.size, bytes.size() - 1) << std::hex << c.code;
  }
  std::string dice;
  // Compares against the compiler's own u8 encoding of the die, which checks the byte order and
  // not just the round trip.
  AppendUtf8(0x1F3B2, &dice);
  EXPECT_EQ(u8"🎲", dice);
}

}  // namespace
}  // namespace nuruka
