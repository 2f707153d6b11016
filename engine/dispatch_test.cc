#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/line/command_table.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

class DispatchTest : public SessionTest {};

// Which lines reach the logs.  A logged line stands at the start of the
// play log; an unlogged one leaves only the end-of-command newline.
TEST_F(DispatchTest, LoggedRows) {
  static const struct {
    const char* input;  // the command, then whatever it reads itself
    bool logged;
  } kCases[] = {
      // Modes, exit and the scrambled log: never logged.
      {"n\n", false},
      {"na\n", false},
      {"nx\n", false},
      {"o\n", false},
      {"lr\n", false},  // a Locked.dat exists in this test
      {"l\n", false},
      {"ls\n", false},
      {"lx\n", false},
      {"co\n", false},
      // Backgrounds: ldc only with a number above 100.
      {"ldc50\n", false},
      {"ldc100\n", false},
      {"ldc-3\n", false},
      {"ldc\n", false},
      {"ldc101\n", true},
      {"ld12\n", true},
      {"ld0\n", true},
      {"ld\n", true},
      {"ldx\n", true},
      // Rating roll, lookup, make, growth.
      {"r10\n", true},
      {"k\n", true},
      {"c20d7\n", true},
      {"c\n", true},
      {"map\n", true},
      {"make hu\n", true},
      {"g0\n", true},
      {"gx\n", true},
      // Memory macros: never logged.
      {"m3\n", false},
      {"mx\n", false},
      {"set m3\nend\n", false},
      {"sx\n", false},
      // Everything else is an expression line, logged.
      {"2d6\n", true},
      {"x\n", true},
      {"R\n", true},
      {"N\n", true},
      {"C\n", true},
      {"+\n", true},
      {" 2d6\n", true},
  };
  for (const auto& c : kCases) {
    RemoveFile(kLogName);
    WriteFile("Locked.dat", "");
    NewSession();
    ASSERT_EQ(0, Run(c.input)) << c.input;
    const std::string line = std::string(c.input).substr(
        0, std::string(c.input).find('\n') + 1);
    if (c.logged) {
      EXPECT_EQ(line, PlayLog().substr(0, line.size())) << c.input;
    } else {
      EXPECT_EQ("\n", PlayLog()) << c.input;
    }
  }
}

// Every first byte, run by the engine, does what the command table says of
// it: logged or not, ending the run or not.
TEST_F(DispatchTest, EveryFirstByteAsTheCommandTableSays) {
  for (int b = 1; b < 256; ++b) {
    if (b == '\n') continue;  // the empty line repeats the one before
    const std::string line = std::string(1, static_cast<char>(b)) + "\n";
    const CommandLine expected = ClassifyLine(line.c_str(), false);
    RemoveFile(kLogName);
    NewSession();
    // A constant after it shows whether the run went on.
    ASSERT_EQ(0, Run(line + "1\n")) << "first byte " << b;
    const std::string log = PlayLog();
    EXPECT_EQ(expected.logged, log.compare(0, line.size(), line) == 0)
        << "first byte " << b << ", play log: " << log;
    const bool went_on = log.find("1\n1=1") != std::string::npos;
    EXPECT_EQ(expected.command != Command::kExit, went_on)
        << "first byte " << b << ", play log: " << log;
  }
}

TEST_F(DispatchTest, LrTogglesTheLuckStockWhileTheScrambledLogIsOn) {
  EXPECT_EQ(0, Run("co\nlr\nlr\n"));
  EXPECT_EQ(std::string("暗号化ログ出力モード\n") + kPrompt +
                "ラックストックシステム起動\n" + kPrompt +
                "ラックストックシステム解除\n" + kPrompt,
            Shown());
  EXPECT_EQ("\n\n\n", PlayLog());
}

}  // namespace
}  // namespace nuruka
