// Lines from a pipe on their way to nuruka. Inputs are u8 literals, which
// stay UTF-8 whatever the execution character set of this file; CP932 bytes
// are escapes with their text in a comment.
#include "front/utf8/piped_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nuruka {
namespace {

class PipedLinesTest : public ::testing::Test {
 protected:
  PipedLinesTest()
      : encoder_(TypedLineEncoder::Create()),
        lines_(
            encoder_.get(), [this](std::string_view b) { sent_ += b; },
            [this](const std::string& why) { refused_.push_back(why); }) {}

  // Feeds `input` in pieces of `chunk` bytes, then its end.
  void Feed(const std::string& input, std::size_t chunk) {
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      lines_.Take(std::string_view(input).substr(at, chunk));
    }
    lines_.Finish();
  }

  std::unique_ptr<TypedLineEncoder> encoder_;
  PipedLines lines_;
  std::string sent_;
  std::vector<std::string> refused_;
};

TEST_F(PipedLinesTest, LinesArriveWholeHoweverTheyAreRead) {
  // "２ｄ６" folds to 2d6; "攻撃" is 0x8D 0x55 0x8C 0x82; the last line has
  // no newline.
  const std::string input = u8"２ｄ６\nr20@10 攻撃\n\nc20d7";
  for (std::size_t chunk : {1, 2, 3, 7, 4096}) {
    sent_.clear();
    PipedLinesTest::Feed(input, chunk);
    EXPECT_EQ("2d6\nr20@10 \x8D\x55\x8C\x82\n\nc20d7", sent_) << chunk;
  }
  EXPECT_TRUE(refused_.empty());
}

TEST_F(PipedLinesTest, ARefusedLineIsLeftOutWhole) {
  Feed(u8"2d6 🎲\nc20d7\n", 3);
  EXPECT_EQ("c20d7\n", sent_);
  ASSERT_EQ(1u, refused_.size());
  EXPECT_EQ(u8"line not sent: 🎲 (U+1F3B2) has no CP932 code", refused_[0]);
}

TEST_F(PipedLinesTest, ALongLineGoesOnInPiecesWithItsCharactersWhole) {
  // "ア" (three bytes in UTF-8, 0x83 0x41 in CP932) lies across the point
  // where a piece is sent.
  std::string line(kHeldLineBytes - 1, 'x');
  line += u8"ア";
  line += std::string(3 * kHeldLineBytes, 'y');
  Feed(line + "\nc20d7\n", 4096);
  EXPECT_TRUE(refused_.empty());
  const std::string expected = std::string(kHeldLineBytes - 1, 'x') +
                               "\x83\x41" +
                               std::string(3 * kHeldLineBytes, 'y') +
                               "\nc20d7\n";
  EXPECT_EQ(expected, sent_);
}

TEST_F(PipedLinesTest, ABadCharacterLateInALongLineDropsTheRestOfIt) {
  std::string line(2 * kHeldLineBytes, 'x');
  line += u8"🎲 and more";
  Feed(line + "\nc20d7\n", 4096);
  ASSERT_EQ(1u, refused_.size());
  EXPECT_EQ(u8"rest of a long line not sent: 🎲 (U+1F3B2) has no CP932 code",
            refused_[0]);
  // What went before it, ended by a newline, then the next line.
  ASSERT_GE(sent_.size(), kHeldLineBytes);
  EXPECT_EQ(std::string(sent_.size() - 7, 'x') + "\nc20d7\n", sent_);
}

}  // namespace
}  // namespace nuruka
