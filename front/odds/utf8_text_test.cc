#include "front/odds/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

TEST(Utf8TextTest, SafeTextReplacesWhatATerminalOrXmlCannotTake) {
  static const struct {
    std::string bytes;
    std::string safe;
  } kCases[] = {
      {"r20@10c2+3", "r20@10c2+3"},
      {"2d6\xE3\x82\xAF", "2d6\xE3\x82\xAF"},        // ク stays
      {"r20\x1B[31m", "r20\xEF\xBF\xBD[31m"},        // ESC
      {"a\tb\n", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},   // tab, newline
      {"\x83\x4E", "\xEF\xBF\xBDN"},                 // CP932 ク: not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong /
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE3\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // cut short
      {"\xC2\x85", "\xEF\xBF\xBD"},                  // C1 control NEL
      {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.safe, SafeText(c.bytes)) << c.bytes;
  }
}

TEST(Utf8TextTest, WideCharactersTakeTwoColumns) {
  static const struct {
    const char* text;
    int width;
  } kCases[] = {
      {"", 0},
      {"r20@10", 6},
      {"クリティカル 0回", 16},
      {"自動失敗", 8},
      {"（12 まで）", 11},
      {"[1]ちょうど", 11},
      {"\xEF\xBF\xBD", 1},  // U+FFFD
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.width, DisplayWidth(c.text)) << c.text;
  }
  EXPECT_EQ("  期待値", PadLeft("期待値", 8));
  EXPECT_EQ("期待値  ", PadRight("期待値", 8));
  EXPECT_EQ("期待値", PadLeft("期待値", 3));
}

TEST(Utf8TextTest, PercentShowsWhatIsNeitherZeroNorOne) {
  static const struct {
    double chance;
    const char* shown;
  } kCases[] = {
      {0, "0%"},
      {1, "100%"},
      {1 / 6.0, "16.67%"},
      {1 / 36.0, "2.78%"},
      {0.5, "50.00%"},
      {1e-4, "0.01%"},
      {4.6e-5, "0.005%"},
      {1.2e-6, "0.0001%"},
      {4e-7, "<0.0001%"},
      {1e-300, "<0.0001%"},
      {0.99996, "99.996%"},
      {0.9999996, ">99.9999%"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, Percent(c.chance)) << c.chance;
  }
}

TEST(Utf8TextTest, FormatsLongTexts) {
  const std::string long_text(300, 'x');
  EXPECT_EQ("[" + long_text + "]", Format("[%s]", long_text.c_str()));
}

}  // namespace
}  // namespace nuruka
