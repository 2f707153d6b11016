// libFuzzer target over the whole command engine.
//
// The fuzz input is what the user types.  Each input runs one whole session
// in-process through the console front end's loop (which feeds the engine
// line by line), on files kept in memory, with a fixed clock (so a fixed
// seed of the real MT19937 random source and a fixed play log name) and the
// default scramble key; memory files that the input records with set m are
// replayed by its m lines like any others.  When the run leaves a
// Locked.dat behind, a second session on the same files shows it with lr,
// as a later run would.
//
// Besides the sanitizers' findings, a run fails when its exit status is
// neither 0 nor 1, or when a file is left open once both sessions are gone.
//
// Bounds, kept in this harness only: nuruka itself rolls as many dice and
// runs as many commands as a player asks for.  The inputs that would ask for
// a lot of work are skipped (LLVMFuzzerTestOneInput returns at once):
//  - the input is cut into lines as nuruka cuts them (pieces of at most 255
//    bytes, each ending after a newline; a NUL ends the command), and each
//    line costs one unit of work, plus one per die that it rolls as an
//    expression line (read by the evaluator's own reading of a line) or per
//    growth roll that it asks for as a g line, plus kRatingRollWork for a
//    rating roll, whose chain of criticals may run long, and kMakeWork for
//    a character.
//  - memory files hold typed lines, so one pass through a file costs at
//    most what the typed lines do; but a pass may start the same file again,
//    up to 100 times in a row (see WithinBounds).
//  - an input costing more than kMaxWork is skipped.
// What bounds repeats (an empty line runs the previous command again, also
// one that replays a file 101 times) is the console: once it has shown
// kMaxShown units (a byte is one unit, a write kWriteUnits, for every
// command ends with one), it reports the end of input, and nuruka ends as
// it does then.  Run with -max_len=1024 (tools/fuzz.sh does).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/scramble.h"
#include "engine/replay.h"
#include "engine/session.h"
#include "front/console/console_loop.h"
#include "platform/console.h"
#include "rules/dice/dice.h"
#include "rules/dice/random_source.h"
#include "rules/expression/expr.h"
#include "rules/line/command_table.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"

namespace nuruka {
namespace {

constexpr uint64_t kMaxWork = 10000;
constexpr uint64_t kRatingRollWork = 36;  // the mean chain length with @3
constexpr uint64_t kMakeWork = 12;        // the most dice a character rolls
constexpr std::size_t kMaxShown = 256 * 1024;
constexpr std::size_t kWriteUnits = 100;

// A console that types the fuzz input and counts, but keeps nothing of, what
// is shown (see kMaxShown).
class FuzzConsole : public Console {
 public:
  explicit FuzzConsole(std::string_view input) : input_(input) {}

  bool ReadLine(std::string* line) override {
    line->clear();
    if (shown_ > kMaxShown) return false;
    // Whole lines: the engine cuts them.
    const std::string_view rest = input_.substr(pos_);
    const std::size_t n = LineLength(rest, rest.size());
    line->assign(rest.substr(0, n));
    pos_ += n;
    return n > 0;
  }
  void Write(std::string_view bytes) override {
    shown_ += kWriteUnits + bytes.size();
  }
  void Flush() override {}

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t shown_ = 0;
};

// Counts the dice of an expression line's dice terms.  A term that a c
// made a rating term rolls none.
class DiceCounter : public ExprTermSink {
 public:
  void OnTerm(const ExprTerm& term) override {
    if (term.kind != ExprTerm::Kind::kDice) return;
    dice_ += static_cast<uint64_t>(DiceThrown(static_cast<int32_t>(term.first)));
  }
  uint64_t dice() const { return dice_; }

 private:
  uint64_t dice_ = 0;
};

uint64_t DiceOfExpression(const char* line) {
  DiceCounter counter;
  ReadExpression(line, &counter);
  return counter.dice();
}

// The work that one command line asks for (see the bounds above), by the
// command nuruka runs for it.  Whether the scrambled log is on changes only
// lr and co, which cost the same either way.
uint64_t WorkOfLine(const char* line) {
  const Command command = ClassifyLine(line, false).command;
  switch (command) {
    case Command::kExpression:
      return 1 + DiceOfExpression(line);
    case Command::kRate:
      return 1 + kRatingRollWork;
    case Command::kMake:
      return 1 + kMakeWork;
    case Command::kGlow: {
      const int32_t count = ReadArguments(command, line).numbers[0];
      return 1 + (count < 0 ? 0 : static_cast<uint64_t>(count));
    }
    default:
      return 1;
  }
}

bool WithinBounds(std::string_view input) {
  uint64_t work = 0;
  uint64_t lines = 0;
  bool replays = false;
  for (std::size_t pos = 0; pos < input.size();) {
    const std::size_t n = LineLength(input.substr(pos));
    const std::string line(input.substr(pos, n));
    pos += n;
    // c_str() ends the command at its first NUL, as the engine does.
    const char* command = line.c_str();
    work += WorkOfLine(command);
    ++lines;
    if (ClassifyLine(command, false).command == Command::kReplay) {
      replays = true;
    }
  }
  if (!replays) return work <= kMaxWork;
  // A pass through a file reads typed lines: at most `work`.  A typed line
  // may start up to 100 more passes in a row, and each recording adds its
  // lines once more.
  return (kMaxChainedReplays + 1) * work + lines * work <= kMaxWork;
}

int RunSession(MemoryFiles& files, std::string_view input) {
  FuzzConsole console(input);
  FakeClock clock;
  RandomSource rng;
  Session session(console, clock, rng, files, kDefaultScrambleKey);
  return wmain(session);
}

void RunInput(std::string_view input) {
  if (!WithinBounds(input)) return;
  MemoryFiles files;
  const int status = RunSession(files, input);
  if (status != 0 && status != 1) std::abort();
  if (files.contents().count(kScrambledLogName)) RunSession(files, "lr\n");
  if (files.open_files() != 0) {
    std::fprintf(stderr, "a file was left open\n");
    std::abort();
  }
}

}  // namespace
}  // namespace nuruka

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  nuruka::RunInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
