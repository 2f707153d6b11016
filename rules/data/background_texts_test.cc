#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "rules/data/tables.h"

namespace nuruka {
namespace {

// Dice [a,b,c] of an entry, so a failure names the line to fix.
std::string Dice(int index) {
  return "entry " + std::to_string(index) + " [" +
         std::to_string(index / 36 + 1) + "," +
         std::to_string(index / 6 % 6 + 1) + "," +
         std::to_string(index % 6 + 1) + "]";
}

// Walks a zero-terminated text as CP932 and describes the first fault, or
// returns "" when it is clean.  Only printable ASCII and two-byte characters
// are allowed: half-width katakana (0xA1-0xDF) is a single byte in CP932 but
// never belongs in these texts, and a lead byte with no proper trail means a
// character was cut or mis-encoded.
std::string Cp932Fault(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; p[i] != 0; ++i) {
    const unsigned char b = p[i];
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      const unsigned char t = p[i + 1];
      if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) {
        return "lead byte at " + std::to_string(i) + " without a trail byte";
      }
      ++i;
    } else if (b < 0x20 || b > 0x7E) {
      return "stray byte " + std::to_string(b) + " at " + std::to_string(i);
    }
  }
  return "";
}

TEST(Cp932FaultTest, TellsWholeCharactersFromBrokenOnes) {
  struct Case {
    const char* text;
    bool clean;
  };
  const Case cases[] = {
      {"", true},
      {"abc 123", true},
      {"\x82\xa0\x82\xa2", true},  // あい
      {"\x95\x5c", true},          // 表: a trail byte equal to '\\' is fine
      {"\x82\xa0\x82", false},     // last character cut after its lead byte
      {"\x82\x20", false},         // lead byte followed by a space
      {"\xb1", false},             // half-width katakana ア
      {"\xfd", false},             // not a CP932 byte at all
      {"a\tb", false},             // control byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Cp932Fault(c.text).empty(), c.clean) << Cp932Fault(c.text);
  }
}

TEST(BackgroundTextsTest, EveryTextIsOneCleanZeroFilledCp932Line) {
  for (int i = 0; i < kBackgroundEntries; ++i) {
    SCOPED_TRACE(Dice(i));
    const char* text = d_dis[i];
    const size_t len = strnlen(text, kBackgroundTextBytes);
    ASSERT_LT(len, static_cast<size_t>(kBackgroundTextBytes))
        << "not terminated";
    EXPECT_GT(len, 0u);
    for (size_t j = len; j < static_cast<size_t>(kBackgroundTextBytes); ++j) {
      ASSERT_EQ(text[j], '\0') << "junk after the terminator at byte " << j;
    }
    // A trail byte is never below 0x40, so these byte scans cannot be
    // fooled by the second half of a two-byte character.
    EXPECT_EQ(std::strchr(text, '%'), nullptr);
    EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    for (size_t j = 0; j < len; ++j) {
      EXPECT_GE(static_cast<unsigned char>(text[j]), 0x20) << "at byte " << j;
    }
    EXPECT_EQ(Cp932Fault(text), "");
  }
}

TEST(BackgroundTextsTest, TextsAreDistinct) {
  std::map<std::string, int> seen;
  for (int i = 0; i < kBackgroundEntries; ++i) {
    const auto [it, fresh] = seen.emplace(d_dis[i], i);
    EXPECT_TRUE(fresh) << Dice(i) << " repeats " << Dice(it->second);
  }
}

// Fixed texts, written as CP932 bytes so the check does not depend on the
// build's conversion of the texts that it is meant to confirm.
TEST(BackgroundTextsTest, FixedEntriesHoldTheirCp932Bytes) {
  // [1,1,1] 大恋愛したことがある
  EXPECT_STREQ(d_dis[0],
               "\x91\xe5\x97\xf6\x88\xa4\x82\xb5\x82\xbd\x82\xb1\x82\xc6"
               "\x82\xaa\x82\xa0\x82\xe9");
  // [4,1,1] 人族に拾われた: first of the barbarous-race block
  EXPECT_STREQ(d_dis[108], "\x90\x6c\x91\xb0\x82\xc9\x8f\x45\x82\xed\x82\xea"
                           "\x82\xbd");
  // [4,6,6] 蛮族の将来を悲観している: last entry of the table
  EXPECT_STREQ(d_dis[143],
               "\x94\xd8\x91\xb0\x82\xcc\x8f\xab\x97\x88\x82\xf0\x94\xdf"
               "\x8a\xcf\x82\xb5\x82\xc4\x82\xa2\x82\xe9");
}

}  // namespace
}  // namespace nuruka
