// Which command a line is: the command table, matched on the line's first
// bytes, and the numbers and word each command reads from its line.
//
// The one place that decides this.  The engine dispatches by it, the odds
// of a line take their kind from it, the fuzz target counts a line's work
// by it, and every front end reads a line back to the player through it
// (rules/line/line_reading.h), so that nothing says a line does one thing
// while nuruka does another.
#ifndef NURUKA_RULES_LINE_COMMAND_TABLE_H_
#define NURUKA_RULES_LINE_COMMAND_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuruka {

enum class Command {
  kCursedDiceOn,       // na...
  kJackpotOn,          // n...
  kJackpotOff,         // o...
  kExit,               // e..., E...
  kShowScrambledLog,   // lr... while the scrambled log is off
  kLuckStock,          // l..., and lr... while the scrambled log is on
  kReDis,              // ldc<number above 100>
  kNothing,            // ldc... otherwise
  kDisaster,           // ld...
  kRate,               // r..., k...
  kStartScrambledLog,  // co... while the scrambled log is off
  kCheck,              // c..., and co... while the scrambled log is on
  kMake,               // ma...
  kReplay,             // m...
  kGlow,               // g...
  kRecord,             // s...
  kExpression,         // every other line, the empty one included
};

// What the command table makes of a line.
struct CommandLine {
  Command command = Command::kExpression;
  bool logged = true;      // the line goes to the logs before it runs
  std::size_t prefix = 0;  // the first bytes that chose the row
};

// The row of the command table that takes `line`, a command line as nuruka
// runs it (a C string: a NUL ends it).  lr and co depend on whether the
// scrambled log is being written (co has started it).
CommandLine ClassifyLine(const char* line, bool scrambled_log_on);

// The numbers and the word that a command reads from its line with its
// pattern ("ldc%d", "ld%d", "c%dd%d", "make %s", "m%d", "g%d", "set m%d").
// A command whose line does not match takes its default: ld and g read 1
// unless a digit (1 to 6 for ld) stands right after the letters.
struct CommandArguments {
  int32_t numbers[2] = {0, 0};
  int count = 0;          // how many numbers or words were read
  std::string word;       // make: the race code, empty when none
  std::size_t scanned = 0;  // the bytes the pattern took: the command
                            // reads none after them
};

// REQUIRES: `command` is the one ClassifyLine gives for `line`.  Commands
// that read nothing from their line give count 0 and scanned `prefix`.
CommandArguments ReadArguments(Command command, const char* line);

}  // namespace nuruka

#endif  // NURUKA_RULES_LINE_COMMAND_TABLE_H_
