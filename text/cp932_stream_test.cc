// The streaming CP932 to UTF-8 conversion of nuruka-utf8. Inputs are CP932
// bytes written as escapes; expected texts are u8 literals, which stay UTF-8
// whatever the execution character set of this file.
#include "text/cp932_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nuruka {
namespace {

// "ヌルカver3.00CG" then "Ⅰ" (a Windows extension), "ｱ" (one byte),
// backslash and tilde (ASCII in CP932, unlike Shift-JIS) and a newline.
const std::string kCp932 = "\x83\x6B\x83\x8B\x83\x4Aver3.00CG\x87\x54\xB1\\~\n";
const std::string kUtf8 = u8"ヌルカver3.00CGⅠｱ\\~\n";

std::string Convert(const std::string& cp932) {
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  std::string out;
  stream->Feed(cp932.data(), cp932.size(), &out);
  stream->Finish(&out);
  return out;
}

TEST(Cp932StreamTest, ConvertsWholeText) { EXPECT_EQ(kUtf8, Convert(kCp932)); }

TEST(Cp932StreamTest, CharacterSplitBetweenChunksWaitsForItsRest) {
  for (size_t cut = 0; cut <= kCp932.size(); ++cut) {
    std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
    std::string out;
    stream->Feed(kCp932.data(), cut, &out);
    stream->Feed(kCp932.data() + cut, kCp932.size() - cut, &out);
    stream->Finish(&out);
    EXPECT_EQ(kUtf8, out) << "cut after byte " << cut;
  }

  // Only the held lead byte is missing after the first chunk: nothing of the
  // cut character is shown early, everything before it is.
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  std::string out;
  stream->Feed("x\x83", 2, &out);
  EXPECT_EQ("x", out);
  stream->Feed("\x41", 1, &out);  // "ア" is 83 41
  EXPECT_EQ(u8"xア", out);
}

TEST(Cp932StreamTest, BadBytesBecomeReplacementAndTheRestGoesOn) {
  static const struct {
    const char* cp932;
    const char* utf8;
  } kCases[] = {
      // A lead byte cut off by the newline lr prints after each piece: the
      // newline survives, and the stray trail byte starts the next piece.
      {"\x83\nAc", u8"\uFFFD\nAc"},
      // Bytes that start no character.
      {"a\x80z\xA0z\xFD\xFE\xFF", u8"a\uFFFDz\uFFFDz\uFFFD\uFFFD\uFFFD"},
      // An unassigned two-byte code is one bad character...
      {"\x85\x9Fz", u8"\uFFFDz"},
      // ...unless its second byte is ASCII, which stays itself.
      {"\x85\x40z", u8"\uFFFD@z"},
      // A lead byte at the very end of the stream.
      {"ok\x83", u8"ok\uFFFD"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.utf8, Convert(c.cp932)) << c.cp932;
}

TEST(Cp932StreamTest, OutputLongerThanOneConversionBuffer) {
  std::string cp932;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    cp932 += "\x83\x41";  // ア
    utf8 += u8"ア";
  }
  cp932 += "\x80";
  utf8 += kReplacement;
  EXPECT_EQ(utf8, Convert(cp932));
}

}  // namespace
}  // namespace nuruka
