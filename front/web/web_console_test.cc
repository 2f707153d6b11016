#include "front/web/web_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuruka {
namespace {

class WebConsoleTest : public ::testing::Test {
 protected:
  WebConsole console_{
      [this](std::string_view piece) { pieces_.emplace_back(piece); }};
  std::vector<std::string> pieces_;
};

TEST_F(WebConsoleTest, HoldsOutputUntilFlushed) {
  console_.Write("\x83\x6b");  // the first character of ヌルカ, CP932
  console_.Write("abc\n");
  EXPECT_TRUE(pieces_.empty());
  console_.Flush();
  EXPECT_EQ(std::vector<std::string>{"\x83\x6b"
                                     "abc\n"},
            pieces_);
  console_.Flush();  // nothing held: no empty piece
  EXPECT_EQ(1u, pieces_.size());
}

TEST_F(WebConsoleTest, HandsOverAPieceOnceEnoughIsHeld) {
  const std::string chunk(WebConsole::kPieceBytes / 2 + 1, 'x');
  console_.Write(chunk);
  EXPECT_TRUE(pieces_.empty());
  console_.Write(chunk);
  ASSERT_EQ(1u, pieces_.size());
  EXPECT_EQ(chunk + chunk, pieces_[0]);
  console_.Write("y");
  console_.Flush();
  EXPECT_EQ((std::vector<std::string>{chunk + chunk, "y"}), pieces_);
}

TEST_F(WebConsoleTest, ReadsNothing) {
  std::string line = "left over";
  EXPECT_FALSE(console_.ReadLine(&line));
  EXPECT_EQ("", line);
}

}  // namespace
}  // namespace nuruka
