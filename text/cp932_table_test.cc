// The CP932 table (made by tools/make_cp932_table.py) against glibc's own
// iconv, which it stands in for: every byte, every two-byte code, every
// character of the Basic Multilingual Plane.  If glibc's CP932 ever
// changes, this fails and the table is made again.
#include "text/cp932_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <string>

#include "text/cp932_stream.h"
#include "text/typed_line.h"

namespace nuruka {
namespace {

// What glibc makes of `bytes`, from `from` to `to`, or "refused" when it
// stops anywhere (the stream's recovery from bad bytes is tested by
// cp932_stream_test.cc).
std::string Glibc(const char* to, const char* from, const std::string& bytes) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), cd);
  std::string in = bytes;
  char* at = in.data();
  std::size_t left = in.size();
  char buffer[64];
  char* out = buffer;
  std::size_t room = sizeof buffer;
  const std::size_t result = iconv(cd, &at, &left, &out, &room);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return "refused";
  return std::string(buffer, static_cast<std::size_t>(out - buffer));
}

std::string ByTable(const std::string& bytes) {
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  std::string out;
  stream->Feed(bytes.data(), bytes.size(), &out);
  stream->Finish(&out);
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string s;
  char two[4];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
  }
  return s;
}

// Every input that glibc converts whole, the table converts alike; every
// input glibc refuses, the table shows with U+FFFD.
TEST(Cp932TableTest, DecodesEveryCodeAsGlibc) {
  for (int lead = 0; lead < 256; ++lead) {
    std::string one(1, static_cast<char>(lead));
    const std::string glibc_one = Glibc("UTF-8", "CP932", one);
    if (glibc_one == "refused") {
      EXPECT_NE(std::string::npos, ByTable(one).find(kReplacement)) << Hex(one);
    } else {
      EXPECT_EQ(glibc_one, ByTable(one)) << Hex(one);
    }
    for (int trail = 0; trail < 256; ++trail) {
      const std::string two = one + static_cast<char>(trail);
      const std::string glibc = Glibc("UTF-8", "CP932", two);
      if (glibc == "refused") {
        EXPECT_NE(std::string::npos, ByTable(two).find(kReplacement))
            << Hex(two);
      } else {
        EXPECT_EQ(glibc, ByTable(two)) << Hex(two);
      }
    }
  }
}

TEST(Cp932TableTest, EncodesEveryCharacterAsGlibc) {
  std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
  for (char32_t code = 1; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;  // surrogates
    std::string utf8;
    if (code < 0x80) {
      utf8 = std::string(1, static_cast<char>(code));
    } else if (code < 0x800) {
      utf8 = {static_cast<char>(0xC0 | code >> 6),
              static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | code >> 12),
              static_cast<char>(0x80 | (code >> 6 & 0x3F)),
              static_cast<char>(0x80 | (code & 0x3F))};
    }
    std::string mine;
    const bool encoded = AppendCp932(code, &mine);
    const std::string glibc = Glibc("CP932", "UTF-8", utf8);
    EXPECT_EQ(glibc, encoded ? mine : "refused") << "U+" << std::hex << code;
  }
}

}  // namespace
}  // namespace nuruka
