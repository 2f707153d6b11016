/*
 * Tests the functions of tokens.h: fresh tokens and ids have the right length and alphabet and do
 * not repeat, HashToken matches known answers, SameHash rejects hashes that differ at either end
 * or in length, and seeds vary. SetUp runs InitTokens before each test, since every function
 * tested requires it.
 */
#include "table/tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nuruka {
namespace {

class TokensTest : public ::testing::Test {
 protected:
  // ASSERT stops the test at once if libsodium cannot be readied, before any token is drawn.
  void SetUp() override { ASSERT_TRUE(InitTokens()); }
};

// True only if each character is in [A-Za-z0-9_-]; the empty string passes.
bool UrlSafe(const std::string& s) {
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// 43 characters of base64 carry 256 bits; 16 carry 96.  A thousand draws
// that repeat, or a character outside the URL-safe alphabet, would mean the
// encoding or the random source is wrong.
TEST_F(TokensTest, TokensAndIdsAreUrlSafeOfTheirLengthAndDiffer) {
  static const struct {
    const char* what;
    std::string (*make)();
    std::size_t length;
  } kKinds[] = {{"NewToken", NewToken, 43}, {"NewId", NewId, 16}};
  for (const auto& kind : kKinds) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
      std::string s = kind.make();
      ASSERT_EQ(kind.length, s.size()) << kind.what << ": " << s;
      ASSERT_TRUE(UrlSafe(s)) << kind.what << ": " << s;
      seen.insert(s);
    }
    // The set keeps only distinct draws, so a single repeat among the 1000 leaves it smaller.
    EXPECT_EQ(1000u, seen.size()) << kind.what;
  }
}

// BLAKE2b with a 32-byte digest, pinned by known answers, so hashes already
// stored still match after a rebuild.
TEST_F(TokensTest, HashTokenIsBlake2b256InHex) {
  static const struct {
    std::string token;
    const char* hash;
  } kCases[] = {
      {"", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
      {"abc",
       "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {std::string("tok\0en", 6),
       "c682d715e6cf48b20dd36fe3458b2bfb7715950b0a9fdb27b02f038a4cfe03aa"},
  };
  // The third case holds an embedded NUL, so it passes only if HashToken hashes every byte of the
  // string_view rather than stopping at the NUL.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.hash, HashToken(c.token)) << c.token;
  }
  std::string token = NewToken();
  EXPECT_EQ(HashToken(token), HashToken(token));
  EXPECT_NE(HashToken(token), HashToken(token + "x"));
}

TEST_F(TokensTest, SameHashComparesWholeHashes) {
  std::string h = HashToken("a token");
  std::string first = h, last = h;
  // Swapping between '0' and '1' keeps the character a hex digit and always changes it, whatever
  // it was.
  first.front() = first.front() == '0' ? '1' : '0';
  last.back() = last.back() == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string other;
    bool same;
  } kCases[] = {
      {"equal", h, true},
      {"first differs", first, false},
      {"last differs", last, false},
      {"prefix", h.substr(0, h.size() - 1), false},
      {"longer", h + "0", false},
      {"empty", "", false},
  };
  // Each case is checked both ways round, so a result that depends on argument order fails.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.same, SameHash(h, c.other)) << c.what;
    EXPECT_EQ(c.same, SameHash(c.other, h)) << c.what;
  }
}

TEST_F(TokensTest, SeedsVary) {
  std::set<uint32_t> seeds;
  for (int i = 0; i < 16; ++i) seeds.insert(NewSeed());
  // Only more than one distinct value is required of the 16: 32-bit draws may repeat by chance.
  EXPECT_GT(seeds.size(), 1u);
}

}  // namespace
}  // namespace nuruka
