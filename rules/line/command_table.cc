// Tested by command_table_test.cc and engine/dispatch_test.cc.
#include "rules/line/command_table.h"

#include <string_view>

#include "rules/line/line_scan.h"

namespace nuruka {
namespace {

enum class When { kAlways, kScrambledLogOff, kReDisNumber };

struct Row {
  std::string_view prefix;  // the line's first bytes, compared exactly
  When when;                // a further condition
  bool logged;
  Command command;
};

// Rows are tried from the top; the first whose prefix and condition hold
// wins.  ORDER MATTERS: a row must come before every row whose prefix is a
// prefix of its own (na before n, lr/ldc/ld before l, co before c, ma
// before m), and the empty prefix, which takes every other line (digits, d,
// +, -, other bytes, the empty line), comes last.
constexpr Row kRows[] = {
    {"na", When::kAlways, false, Command::kCursedDiceOn},
    {"n", When::kAlways, false, Command::kJackpotOn},
    {"o", When::kAlways, false, Command::kJackpotOff},
    {"e", When::kAlways, false, Command::kExit},
    {"E", When::kAlways, false, Command::kExit},
    {"lr", When::kScrambledLogOff, false, Command::kShowScrambledLog},
    {"lr", When::kAlways, false, Command::kLuckStock},
    {"ldc", When::kReDisNumber, true, Command::kReDis},
    {"ldc", When::kAlways, false, Command::kNothing},
    {"ld", When::kAlways, true, Command::kDisaster},
    {"l", When::kAlways, false, Command::kLuckStock},
    {"r", When::kAlways, true, Command::kRate},
    {"k", When::kAlways, true, Command::kRate},
    {"co", When::kScrambledLogOff, false, Command::kStartScrambledLog},
    {"c", When::kAlways, true, Command::kCheck},
    {"ma", When::kAlways, true, Command::kMake},
    {"m", When::kAlways, false, Command::kReplay},
    {"g", When::kAlways, true, Command::kGlow},
    {"s", When::kAlways, false, Command::kRecord},
    {"", When::kAlways, true, Command::kExpression},
};

// Only a number above 100 makes ldc a command at all: it names three dice.
bool IsReDisLine(const char* line) {
  int32_t num = 0;
  return ScanLine(line, "ldc%d", &num) == 1 && num > 100;
}

bool Holds(When when, const char* line, bool scrambled_log_on) {
  switch (when) {
    case When::kAlways:
      return true;
    case When::kScrambledLogOff:
      return !scrambled_log_on;
    case When::kReDisNumber:
      return IsReDisLine(line);
  }
  return false;
}

CommandArguments Scan(const char* line, const char* pattern) {
  CommandArguments a;
  a.count = ScanLine(line, pattern, a.numbers, &a.word, &a.scanned);
  return a;
}

// Reads the number after `letters` only when a digit from `low` to `high`
// stands right after them; otherwise the number is 1, and the command reads
// nothing more.
CommandArguments CountAfter(const char* line, std::size_t letters, char low,
                            char high, const char* pattern) {
  const std::string_view bytes(line);
  if (bytes.size() > letters && bytes[letters] >= low &&
      bytes[letters] <= high) {
    return Scan(line, pattern);
  }
  CommandArguments a;
  a.numbers[0] = 1;
  a.scanned = letters < bytes.size() ? letters : bytes.size();
  return a;
}

}  // namespace

CommandLine ClassifyLine(const char* line, bool scrambled_log_on) {
  const std::string_view bytes(line);
  for (const Row& row : kRows) {
    if (bytes.substr(0, row.prefix.size()) != row.prefix) continue;
    if (!Holds(row.when, line, scrambled_log_on)) continue;
    return CommandLine{row.command, row.logged, row.prefix.size()};
  }
  return CommandLine{};  // not reached: the last row takes every line
}

CommandArguments ReadArguments(Command command, const char* line) {
  switch (command) {
    case Command::kReDis:
    case Command::kNothing:
      return Scan(line, "ldc%d");
    case Command::kDisaster:
      // Only a third byte 1 to 6 names a table; then every digit that
      // follows counts, so ld12 asks for table 12.
      return CountAfter(line, 2, '1', '6', "ld%d");
    case Command::kCheck:
      return Scan(line, "c%dd%d");
    case Command::kMake:
      return Scan(line, "make %s");
    case Command::kReplay:
      return Scan(line, "m%d");
    case Command::kGlow:
      return CountAfter(line, 1, '0', '9', "g%d");
    case Command::kRecord:
      return Scan(line, "set m%d");
    default:
      break;
  }
  CommandArguments a;
  a.scanned = ClassifyLine(line, false).prefix;
  return a;
}

}  // namespace nuruka
