#include "channels/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

TEST(ScrambleTest, RoundTripKeepsEveryByteIncludingThoseThatBecomeZero) {
  // Under key 0x4b, the byte 0xb5 scrambles to 0: it must not cut the text.
  const std::string plain("a\xb5\x00z\n\xff", 6);
  std::string scrambled;
  Scramble(plain, 0x4b, &scrambled);
  ASSERT_EQ(plain.size(), scrambled.size());
  EXPECT_EQ('\0', scrambled[1]);
  EXPECT_EQ(static_cast<char>('a' + 0x4b), scrambled[0]);
  EXPECT_EQ(static_cast<char>(0x4a), scrambled[5]);  // 0xff + 0x4b wraps
  Unscramble(&scrambled, 0x4b);
  EXPECT_EQ(plain, scrambled);
}

TEST(ScrambleTest, KeySetting) {
  static const struct {
    const char* setting;
    int key;
  } kCases[] = {
      {nullptr, kDefaultScrambleKey}, {"", kDefaultScrambleKey},
      {"1", 1},                       {"255", 255},
      {"007", 7},                     {"0", kDefaultScrambleKey},
      {"256", kDefaultScrambleKey},   {"-3", kDefaultScrambleKey},
      {"+3", kDefaultScrambleKey},    {" 3", kDefaultScrambleKey},
      {"3x", kDefaultScrambleKey},    {"99999999999", kDefaultScrambleKey},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.key, ScrambleKeyFromSetting(c.setting))
        << (c.setting ? c.setting : "(unset)");
  }
}

}  // namespace
}  // namespace nuruka
