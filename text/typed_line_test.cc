// Typed UTF-8 lines on their way to nuruka. Inputs are u8 literals, which
// stay UTF-8 whatever the execution character set of this file; CP932 bytes
// are escapes with their text in a comment.
#include "text/typed_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nuruka {
namespace {

TEST(TypedLineTest, FoldsFullWidthFormsAndKeepsTheRestInCp932) {
  static const struct {
    const char* typed;
    const char* cp932;
  } kCases[] = {
      // What an input method gives in full-width mode.
      {u8"ｒ２０＠１０", "r20@10"},
      {u8"２ｄ６＋３", "2d6+3"},
      {u8"ｍａｋｅ　ｅｌ１５", "make el15"},
      // Both ends of the folded range, and the codes just outside it, which
      // CP932 has no code for either (see the refusals below).
      {u8"！～", "!~"},
      // Japanese stays Japanese: "make エルフ", "2d6+3 攻撃".
      {u8"make エルフ", "make \x83\x47\x83\x8B\x83\x74"},
      {u8"2d6+3 攻撃", "2d6+3 \x8D\x55\x8C\x82"},
      // Windows extensions, a half-width kana (not folded), and the yen sign
      // that CP932 writes as a backslash.
      {u8"Ⅰ①ｱ", "\x87\x54\x87\x40\xB1"},
      {u8"¥", "\\"},
      {"", ""},
  };
  std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
  ASSERT_NE(nullptr, encoder);
  for (const auto& c : kCases) {
    std::string cp932;
    std::string why;
    EXPECT_TRUE(encoder->Encode(c.typed, &cp932, &why)) << c.typed << why;
    EXPECT_EQ(c.cp932, cp932) << c.typed;
  }
}

TEST(TypedLineTest, RefusesTheWholeLineAndNamesTheCharacter) {
  static const struct {
    const char* typed;
    const char* why;
  } kCases[] = {
      {u8"2d6 🎲", u8"🎲 (U+1F3B2) has no CP932 code"},
      {u8"café 2d6", u8"é (U+00E9) has no CP932 code"},
      {u8"\uFF00", u8"\uFF00 (U+FF00) has no CP932 code"},
      {u8"\uFF5F", u8"\uFF5F (U+FF5F) has no CP932 code"},
      // Bytes that are no UTF-8: a stray byte, a cut character, an overlong
      // slash, a surrogate.
      {"r20\xFF", "byte 0xFF is not UTF-8"},
      {"x\xE3\x81", "byte 0xE3 is not UTF-8"},
      {"\xC0\xAF", "byte 0xC0 is not UTF-8"},
      {"\xED\xA0\x80", "byte 0xED is not UTF-8"},
  };
  std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
  ASSERT_NE(nullptr, encoder);
  for (const auto& c : kCases) {
    std::string cp932 = "left over";
    std::string why;
    EXPECT_FALSE(encoder->Encode(c.typed, &cp932, &why)) << c.typed;
    EXPECT_EQ("", cp932) << c.typed;
    EXPECT_EQ(c.why, why) << c.typed;
  }
  // A refusal leaves nothing behind for the next line.
  std::string cp932;
  std::string why;
  EXPECT_TRUE(encoder->Encode(u8"ア", &cp932, &why));
  EXPECT_EQ("\x83\x41", cp932);  // "ア"
}

}  // namespace
}  // namespace nuruka
