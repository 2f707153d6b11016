#include "rules/line/command_table.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

// The command of a line by its first byte alone (the byte, then a newline),
// written out from the table's rows: only these letters name commands.
Command ExpectedForFirstByte(char c) {
  switch (c) {
    case 'n': return Command::kJackpotOn;
    case 'o': return Command::kJackpotOff;
    case 'e':
    case 'E': return Command::kExit;
    case 'l': return Command::kLuckStock;
    case 'r':
    case 'k': return Command::kRate;
    case 'c': return Command::kCheck;
    case 'm': return Command::kReplay;
    case 'g': return Command::kGlow;
    case 's': return Command::kRecord;
    default: return Command::kExpression;
  }
}

TEST(CommandTableTest, EveryFirstByte) {
  for (int b = 1; b < 256; ++b) {
    const std::string line = std::string(1, static_cast<char>(b)) + "\n";
    const CommandLine got = ClassifyLine(line.c_str(), false);
    EXPECT_EQ(ExpectedForFirstByte(static_cast<char>(b)), got.command)
        << "first byte " << b;
  }
  EXPECT_EQ(Command::kExpression, ClassifyLine("", false).command);
}

TEST(CommandTableTest, LongerPrefixesAndConditions) {
  static const struct {
    const char* line;
    bool scrambled_log_on;
    Command command;
    bool logged;
  } kCases[] = {
      {"na\n", false, Command::kCursedDiceOn, false},
      {"nope\n", false, Command::kJackpotOn, false},
      {"on\n", false, Command::kJackpotOff, false},
      {"exit\n", false, Command::kExit, false},
      {"el15\n", false, Command::kExit, false},
      {"End\n", false, Command::kExit, false},
      {"lr\n", false, Command::kShowScrambledLog, false},
      {"lr\n", true, Command::kLuckStock, false},
      {"list\n", false, Command::kLuckStock, false},
      {"ldc101\n", false, Command::kReDis, true},
      {"ldc100\n", false, Command::kNothing, false},
      {"ldc\n", false, Command::kNothing, false},
      {"ld12\n", false, Command::kDisaster, true},
      {"ldx\n", false, Command::kDisaster, true},
      {"r20@10\n", false, Command::kRate, true},
      {"k30\n", false, Command::kRate, true},
      {"co\n", false, Command::kStartScrambledLog, false},
      {"co\n", true, Command::kCheck, true},
      {"c20d7\n", false, Command::kCheck, true},
      {"map\n", false, Command::kMake, true},
      {"make hu17\n", false, Command::kMake, true},
      {"m3\n", false, Command::kReplay, false},
      {"g3\n", false, Command::kGlow, true},
      {"set m3\n", false, Command::kRecord, false},
      {"2d6\n", false, Command::kExpression, true},
      {"R20\n", false, Command::kExpression, true},
      {" 2d6\n", false, Command::kExpression, true},
      {"\n", false, Command::kExpression, true},
  };
  for (const auto& c : kCases) {
    const CommandLine got = ClassifyLine(c.line, c.scrambled_log_on);
    EXPECT_EQ(c.command, got.command) << c.line << c.scrambled_log_on;
    EXPECT_EQ(c.logged, got.logged) << c.line << c.scrambled_log_on;
  }
}

TEST(CommandTableTest, Arguments) {
  static const struct {
    const char* line;
    int count;
    int32_t first, second;
    const char* word;
    std::size_t scanned;  // the bytes read; the rest of the line is not
  } kCases[] = {
      {"ldc111\n", 1, 111, 0, "", 6},
      {"ld12x\n", 1, 12, 0, "", 4},
      {"ld7\n", 0, 1, 0, "", 2},  // only 1 to 6 names a table
      {"ldx\n", 0, 1, 0, "", 2},
      {"c20d7 x\n", 2, 20, 7, "", 5},
      {"c20\n", 1, 20, 0, "", 3},
      {"make hu17 x\n", 1, 0, 0, "hu17", 9},
      {"map\n", 0, 0, 0, "", 2},
      {"m3x\n", 1, 3, 0, "", 2},
      {"g12\n", 1, 12, 0, "", 3},
      {"gx\n", 0, 1, 0, "", 1},
      {"g\n", 0, 1, 0, "", 1},
      {"set m3 x\n", 1, 3, 0, "", 6},
      {"sx\n", 0, 0, 0, "", 1},
  };
  for (const auto& c : kCases) {
    const Command command = ClassifyLine(c.line, false).command;
    const CommandArguments got = ReadArguments(command, c.line);
    EXPECT_EQ(c.count, got.count) << c.line;
    EXPECT_EQ(c.first, got.numbers[0]) << c.line;
    EXPECT_EQ(c.second, got.numbers[1]) << c.line;
    EXPECT_EQ(c.word, got.word) << c.line;
    EXPECT_EQ(c.scanned, got.scanned) << c.line;
  }
}

}  // namespace
}  // namespace nuruka
