#include "rules/line/line_scan.h"
#include "rules/wrapped_number.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

TEST(LineScanTest, NumbersByPattern) {
  static const struct {
    const char* line;
    const char* pattern;
    int conversions;
    int32_t first, second;
  } kCases[] = {
      {"ldc111\n", "ldc%d", 1, 111, 0},
      {"ldc\n", "ldc%d", 0, 0, 0},
      {"ldc-3\n", "ldc%d", 1, -3, 0},
      {"ldc +7\n", "ldc%d", 1, 7, 0},  // %d skips white space
      {"ld12x\n", "ld%d", 1, 12, 0},
      {"c20d7\n", "c%dd%d", 2, 20, 7},
      {"c 20d 7\n", "c%dd%d", 2, 20, 7},
      {"c20 d7\n", "c%dd%d", 1, 20, 0},  // only a blank in a pattern skips
      {"c20\n", "c%dd%d", 1, 20, 0},
      {"cd7\n", "c%dd%d", 0, 0, 0},
      {"c20d\n", "c%dd%d", 1, 20, 0},
      {"co\n", "c%dd%d", 0, 0, 0},
      {"set m3\n", "set m%d", 1, 3, 0},
      {"setm3\n", "set m%d", 1, 3, 0},  // a blank also matches none
      {"set \t m-2\n", "set m%d", 1, -2, 0},
      {"sex m3\n", "set m%d", 0, 0, 0},
      {"m+\n", "m%d", 0, 0, 0},
      {"m42\n", "m%d", 1, 42, 0},
      // Numbers wrap modulo 2^32 instead of overflowing.
      {"m4294967295\n", "m%d", 1, -1, 0},
      {"ldc4294967407\n", "ldc%d", 1, 111, 0},
      {"m2147483648\n", "m%d", 1, INT32_MIN, 0},
      {"m-2147483649\n", "m%d", 1, INT32_MAX, 0},
      {"m99999999999999999999999999999\n", "m%d", 1, -1610612737, 0},
  };
  for (const auto& c : kCases) {
    int32_t ints[2] = {0, 0};
    EXPECT_EQ(c.conversions, ScanLine(c.line, c.pattern, ints)) << c.line;
    EXPECT_EQ(c.first, ints[0]) << c.line;
    EXPECT_EQ(c.second, ints[1]) << c.line;
  }
}

TEST(LineScanTest, WordByPattern) {
  static const struct {
    const char* line;
    int conversions;
    const char* word;
  } kCases[] = {
      {"make hu17\n", 1, "hu17"},
      {"makehu17\n", 1, "hu17"},
      {"make   el15abc rest\n", 1, "el15abc"},
      {"make\n", 0, ""},
      {"make \n", 0, ""},
      {"map\n", 0, ""},
  };
  for (const auto& c : kCases) {
    std::string word;
    EXPECT_EQ(c.conversions, ScanLine(c.line, "make %s", nullptr, &word))
        << c.line;
    EXPECT_EQ(c.word, word) << c.line;
  }
}

TEST(LineScanTest, ReadWrappedIntStopsAtFirstNonDigit) {
  const char* text = "+7abc";
  int32_t value = 0;
  ASSERT_TRUE(ReadWrappedInt(&text, &value));
  EXPECT_EQ(7, value);
  EXPECT_STREQ("abc", text);

  const char* no_digits = "-x";
  EXPECT_FALSE(ReadWrappedInt(&no_digits, &value));
  EXPECT_STREQ("-x", no_digits);
}

}  // namespace
}  // namespace nuruka
