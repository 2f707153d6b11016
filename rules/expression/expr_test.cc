#include "rules/expression/expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/session_test.h"

namespace nuruka {
namespace {

using Rolls = std::vector<std::vector<uint32_t>>;

class ExprTest : public SessionTest {
 protected:
  // Scripts the faces of each dice term, in order.
  void Script(const Rolls& rolls) {
    for (const auto& faces : rolls) rng().Faces(faces);
  }

  // What read() emits for `line` (every channel gets the same text).
  std::string Eval(const char* line) {
    console().ClearShown();
    read(s().roller(), line);
    return console().shown();
  }
};

TEST_F(ExprTest, EvaluatesLeftToRight) {
  static const struct {
    const char* line;
    Rolls rolls;
    const char* output;
  } kCases[] = {
      // The worked examples.
      {"2d6+3\n", {{3, 5}}, "(3,5)+3=11"},
      {"d\n", {{2, 4}}, "(2,4)=6"},
      {"3d10-2\n", {{7, 1, 10}}, "(7,1,10)-2=16"},
      {"10-2d6\n", {{3, 4}}, "10-(3,4)=3"},
      {"20c10+2d6\n", {{3, 5}}, "[10:8]+(3,5)=16"},
      {"+5\n", {}, "0+5=5"},
      {"-3\n", {}, "0-3=-3"},
      {"2d6+\n", {{3, 5}}, "(3,5)+0=8"},
      {"5c2\n", {}, "[エラー]=0"},
      // Empty terms and lines.
      {"", {}, "0=0"},
      {"\n", {}, ""},
      {" 2d6\n", {}, ""},
      {"D6\n", {}, ""},
      {"C20c7\n", {}, ""},
      {"2d6++3\n", {{3, 5}}, "(3,5)+0+3=11"},
      // Dice counts: 0 and a missing count mean two dice; 1 or less one die.
      {"0d6\n", {{1, 2}}, "(1,2)=3"},
      {"1d6\n", {{4}}, "(4)=4"},
      {"4294967295d6\n", {{4}}, "(4)=4"},  // -1 dice
      {"1d6-1d6-1d6\n", {{6}, {2}, {1}}, "(6)-(2)-(1)=3"},
      // Bytes that mean nothing inside a line.
      {"2D6\n", {}, "26=26"},
      {"2 d 6\n", {{1, 1}}, "(1,1)=2"},
      {"1d6あ+1\n", {{4}}, "(4)+1=5"},
      // Rating terms.
      {"20c3\n", {}, "[3:1]=1"},
      {"20c12\n", {}, "[12:10]=10"},
      {"20c2\n", {}, "[エラー]=0"},
      {"0c10\n", {}, "[10:3]=3"},
      {"+c10\n", {}, "0+[10:3]=3"},
      {"c10\n", {}, "[10:3]=3"},
      {"10-20c10\n", {}, "10-[10:8]=2"},
      {"10c3d8\n", {}, "[8:4]=4"},  // d after c is a new roll, not dice
      {"20d6c8\n", {}, "[8:6]=6"},  // c makes 20d6 a rating term
      {"20c7d\n", {}, "[エラー]=0"},
      // A term outside the table adds nothing, and the line goes on.
      {"5c2+3\n", {}, "[エラー]+3=3"},
      {"5c2+20c7\n", {}, "[エラー]+[7:5]=5"},
      {"5c1-1d6\n", {{4}}, "[エラー]-(4)=-4"},
      {"20c13+1\n", {}, "[エラー]+1=1"},
      {"101c7-2\n", {}, "[エラー]-2=-2"},
      {"100c7+100c13\n", {}, "[7:19]+[エラー]=19"},
      // Numbers wrap at 32 bits.
      {"4294967295\n", {}, "-1=-1"},
      {"2147483647+1\n", {}, "2147483647+1=-2147483648"},
      {"0-2147483648\n", {}, "0--2147483648=-2147483648"},
      {"4294967316c7\n", {}, "[7:5]=5"},   // rating 20
      {"20c4294967303\n", {}, "[7:5]=5"},  // roll 7
      {"2147483648c7\n", {}, "[エラー]=0"},
  };
  StartHandlers();
  for (const auto& c : kCases) {
    Script(c.rolls);
    EXPECT_EQ(c.output, Eval(c.line)) << c.line;
    EXPECT_EQ(0u, rng().left()) << c.line << ": faces left over";
  }
}

// Raw outputs that read differently on six faces than on the faces typed.
TEST_F(ExprTest, MissingOrWrappedFaceCountRollsSixFacedDice) {
  static const struct {
    const char* line;
    const char* output;
  } kCases[] = {
      {"3d\n", "(4,4,4)=12"},
      {"3d0\n", "(4,4,4)=12"},
      {"3d4294967295\n", "(4,4,4)=12"},  // -1 faces
      {"3d2147483648\n", "(4,4,4)=12"},  // INT32_MIN faces
      {"3d10\n", "(10,10,10)=30"},
      {"3d6d10\n", "(10,10,10)=30"},  // a second d starts the faces again
  };
  StartHandlers();
  for (const auto& c : kCases) {
    rng().Push({90, 0, 9, 0, 9});  // 9 mod 6 + 1 = 4, 9 mod 10 + 1 = 10
    EXPECT_EQ(c.output, Eval(c.line)) << c.line;
  }
}

TEST_F(ExprTest, ErrorMarkerIsCp932) {
  StartHandlers();
  EXPECT_EQ("\x5b\x83\x47\x83\x89\x81\x5b]+3=3", Eval("5c2+3\n"));  // [エラー]
}

// Through the loop: the line and its result on every channel.
TEST_F(ExprTest, EveryChannelGetsTheLineAndItsResult) {
  rng().Faces({3, 5});
  rng().Faces({6});
  EXPECT_EQ(0, Run("co\n2d6+3\n1d6-20c10\n"));
  EXPECT_EQ("暗号化ログ出力モード\n" + std::string(kPrompt) + "(3,5)+3=11" +
                kPrompt + "(6)-[10:8]=-2" + kPrompt,
            Shown());
  EXPECT_EQ("\n2d6+3\n(3,5)+3=11\n1d6-20c10\n(6)-[10:8]=-2\n", PlayLog());
  EXPECT_EQ("\n2d6+3\n(3,5)+3=11\n1d6-20c10\n(6)-[10:8]=-2\n", Unscrambled());
}

}  // namespace
}  // namespace nuruka
