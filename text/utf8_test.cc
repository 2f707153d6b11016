// The UTF-8 that players type. Inputs are u8 literals, which stay UTF-8
// whatever the execution character set of this file.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace nuruka {
namespace {

TEST(Utf8Test, FirstUtf8CharTellsACutCharacterFromABadOne) {
  using Kind = Utf8Char::Kind;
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
  for (const auto& c : kCases) {
    const Utf8Char got = FirstUtf8Char(c.bytes);
    EXPECT_EQ(c.kind, got.kind) << c.bytes;
    EXPECT_EQ(c.code, got.code) << c.bytes;
    EXPECT_EQ(c.size, got.size) << c.bytes;
  }
}

}  // namespace
}  // namespace nuruka
