#include "fair/fair.h"

#include <gtest/gtest.h>

#include <string>

#include "fair/chain.h"
#include "fair/keyed_random.h"

namespace nuruka {
namespace fair {
namespace {

// The expected values come from Python's hashlib and struct, written from
// the byte layouts that fair.h and chain.h document.
ServerSeed Counting() {
  ServerSeed seed;
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i);
  return seed;
}

TEST(FairTest, CommitmentIsTheSeedsSha256InHex) {
  EXPECT_EQ("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd",
            Commitment(Counting()));
}

TEST(FairTest, KeyIsSha256OfBothSeedsReadAsLittleEndianWords) {
  const Key expected = {0x8c4afd42, 0x40db9f52, 0x707c572d, 0x1810291b,
                        0x22c5b2f0, 0x2a6ef907, 0xfd837405, 0x68989a34};
  EXPECT_EQ(expected, KeyFromSeeds(Counting(), "abc"));
  EXPECT_NE(expected, KeyFromSeeds(Counting(), "abd"));
  const Key next = {0xd2ca94e0, 0xbe8d2089, 0xfe978d4e, 0x7362b5d3,
                    0xa895515c, 0x0e870ff2, 0x78d06491, 0x4708f94a};
  EXPECT_EQ(next, NextKey(expected));
}

TEST(FairTest, NewServerSeedsDiffer) {
  ASSERT_TRUE(Init());
  EXPECT_NE(NewServerSeed(), NewServerSeed());
}

TEST(FairTest, HexAndBase64RoundTripAndRefuseJunk) {
  Bytes32 back;
  ASSERT_TRUE(FromHex(Hex(Counting()), &back));
  EXPECT_EQ(Counting(), back);
  for (const std::string& hex :
       {std::string(), std::string("00"), std::string(63, '0') + "z",
        std::string(65, '0')}) {
    EXPECT_FALSE(FromHex(hex, &back)) << hex;
  }

  std::string bytes;
  for (const char* plain : {"", "a", "ab", "abc", "\x82\xa0\n"}) {
    ASSERT_TRUE(FromBase64(Base64(plain), &bytes)) << plain;
    EXPECT_EQ(plain, bytes);
  }
  EXPECT_EQ("gqAK", Base64("\x82\xa0\n"));  // あ\n in CP932
  // RFC 4648's vectors, both ways.
  static const struct {
    const char* plain;
    const char* text;
  } kVectors[] = {{"f", "Zg=="},     {"fo", "Zm8="},     {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                  {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
  for (const auto& v : kVectors) {
    EXPECT_EQ(v.text, Base64(v.plain)) << v.plain;
    ASSERT_TRUE(FromBase64(v.text, &bytes)) << v.text;
    EXPECT_EQ(v.plain, bytes) << v.text;
  }
  // Short, padded inside, foreign characters, padding not at the end, too
  // much padding, bits left over that padding should have made zero.
  for (const char* text : {"gqA", "gq=K", "gqAK!", "gqAK\n", "Zg==Zm8=",
                           "Z===", "Zh==", "Zm9=", "-_8="}) {
    EXPECT_FALSE(FromBase64(text, &bytes)) << text;
  }
}

TEST(ChainTest, EventEncodingAndHashArePinned) {
  ChainEvent e;
  e.seq = 7;
  e.kind = "line";
  e.member = "m1";
  e.line = "2d6";
  e.output = "(3,4)=7\n";
  e.time = 1767323052;
  EXPECT_EQ(
      "0000000e6e7572756b612d6576656e742d320000000137000000046c696e6500"
      "0000026d31000000013000000000000000033264360000000828332c34293d37"
      "0a00000001300000000000000001300000000a31373637333233303532000000"
      "01300000000000000000000000000000000000000000",
      HexOf(EncodeEvent(e)));
  EXPECT_EQ("791b9b120b33ece115302aa6bcca8e1a7f621e7fb3237f3688da303ffe1a158a",
            Hex(ChainHash(kChainStart, e)));
}

// A secret line is encoded by its seal alone: whoever holds the seal can
// chain it, and without the salt no guess of its line or output matches.
TEST(ChainTest, SecretLinesAreSealedWithTheirSalt) {
  ChainEvent shown;
  shown.kind = "line";
  shown.secret = true;
  shown.line = "2d6";
  shown.output = "(4,2)=6\n";
  shown.salt = "00112233445566778899aabbccddeeff";
  ChainEvent sealed = shown;
  sealed.line.clear();
  sealed.output.clear();
  sealed.salt.clear();
  sealed.sealed = SealedDigest(shown.salt, shown.line, shown.output, false);
  EXPECT_EQ(EncodeEvent(shown), EncodeEvent(sealed));
  ChainEvent guess = sealed;
  guess.sealed = SealedDigest("", "2d6", "(4,2)=6\n", false);
  EXPECT_NE(EncodeEvent(guess), EncodeEvent(sealed));
  // The seal hides the output's length as well.
  EXPECT_EQ(SealedDigest("a", "1", "", false).size(),
            SealedDigest("a", "1", std::string(1000, 'x'), true).size());
}

// Moving a byte from one field to the next must change the encoding.
TEST(ChainTest, FieldBoundariesAreInTheEncoding) {
  ChainEvent a, b;
  a.line = "2d";
  a.output = "6";
  b.line = "2";
  b.output = "d6";
  EXPECT_NE(EncodeEvent(a), EncodeEvent(b));
}

// A key gives kOutputsPerKey outputs of its own generator, then the next
// key's; reseeding starts the count again.
TEST(KeyedRandomTest, MovesToTheNextKeyAfterKOutputsPerKey) {
  const Key key = KeyFromSeeds(Counting(), "abc");
  RandomSource plain;
  plain.init_by_array(key.data(), key.size());
  RandomSource next;
  const Key next_key = NextKey(key);
  next.init_by_array(next_key.data(), next_key.size());

  KeyedRandom keyed;
  keyed.Rekey(key);
  for (uint32_t i = 0; i < kOutputsPerKey; ++i) {
    ASSERT_EQ(plain.genrand(), keyed.genrand()) << "output " << i;
  }
  EXPECT_EQ(next.genrand(), keyed.genrand());
  EXPECT_EQ(kOutputsPerKey + 1u, keyed.outputs_since_seeding());

  keyed.Rekey(key);
  RandomSource again;
  again.init_by_array(key.data(), key.size());
  EXPECT_EQ(again.genrand(), keyed.genrand());
  EXPECT_EQ(1u, keyed.outputs_since_seeding());
}

}  // namespace
}  // namespace fair
}  // namespace nuruka
