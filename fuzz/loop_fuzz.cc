// libFuzzer target over the whole command loop.
//
// The fuzz input is what the user types.  Each input runs one whole session
// in-process (nuruka::wmain) in a fresh temporary working directory, with a
// fixed clock (so a fixed seed of the real MT19937 random source and a fixed
// play log name) and the default scramble key; memory files that the input
// records with set m are replayed by its m lines like any others.  When the
// run leaves a Locked.dat behind, a second session in the same directory
// shows it with lr, as a later run would.  Then the directory is removed.
//
// Besides the sanitizers' findings, a run fails when a file descriptor is
// left open once both sessions are gone.
//
// Bounds, kept in this harness only: nuruka itself rolls as many dice and
// runs as many commands as a player asks for.  The inputs that would ask for
// a lot of work are skipped (LLVMFuzzerTestOneInput returns at once):
//  - the input is cut into lines as nuruka cuts them (pieces of at most 255
//    bytes, each ending after a newline; a NUL ends the command), and each
//    line costs one unit of work, plus one per die that it rolls as an
//    expression line (counted as the evaluator reads dice counts) or per
//    growth roll that it asks for as a g line, plus kRatingRollWork for a
//    rating roll, whose chain of criticals may run long, and kMakeWork for
//    a character.
//  - memory files hold typed lines, so one pass through a file costs at
//    most what the typed lines do; but a pass may start the same file again,
//    up to 100 times in a row, and a recording may rewrite the file being
//    replayed, which then reads on from its old place in the new text, where
//    a line may start at any byte.  An input with an m line is counted with
//    both (see WithinBounds).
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
#include <filesystem>
#include <string>
#include <string_view>

#include "rules/dice/random_source.h"
#include "engine/engine.h"
#include "front/console/console_loop.h"
#include "platform/console.h"
#include "engine/line_scan.h"
#include "engine/replay.h"
#include "channels/scramble.h"
#include "engine/session.h"
#include "testing/fake_clock.h"
#include "testing/open_files.h"
#include "testing/temp_dir.h"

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
    while (pos_ < input_.size() && line->size() < kMaxLineBytes) {
      const char c = input_[pos_++];
      line->push_back(c);
      if (c == '\n') break;
    }
    return !line->empty();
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

// The dice that an expression line rolls, read as dice/expr.cc reads them:
// a term runs up to the next + or -; its count is the digits before its
// first d or c, wrapped at 32 bits; a count of 0 at the d means two dice
// and one of 1 or less (also wrapped below 0) one die.  A term with a d is
// counted even where a c makes it a rating term, which only overestimates.
// Keep in sync with Evaluator::Take in dice/expr.cc.
uint64_t DiceOfExpression(const char* line) {
  uint64_t dice = 0;
  uint32_t count = 0;
  bool counting = true;  // digits still extend the count
  bool has_dice = false;
  for (const char* p = line;; ++p) {
    const char c = *p;
    if (c == '\0' || c == '+' || c == '-') {
      if (has_dice) {
        const int32_t n = static_cast<int32_t>(count);
        dice += n <= 1 ? 1 : static_cast<uint64_t>(n);
      }
      if (c == '\0') return dice;
      count = 0;
      counting = true;
      has_dice = false;
    } else if (c >= '0' && c <= '9') {
      if (counting) count = count * 10u + static_cast<uint32_t>(c - '0');
    } else if (c == 'd') {
      if (counting && count == 0) count = 2;
      counting = false;
      has_dice = true;
    } else if (c == 'c') {
      counting = false;
    }
  }
}

// The work that one command line asks for (see the bounds above).
uint64_t WorkOfLine(const char* line) {
  const char first = line[0];
  if ((first >= '0' && first <= '9') || first == 'd' || first == '+' ||
      first == '-') {
    return 1 + DiceOfExpression(line);
  }
  if (first == 'r' || first == 'k') return 1 + kRatingRollWork;
  if (first == 'm' && line[1] == 'a') return 1 + kMakeWork;
  if (first == 'g' && line[1] >= '0' && line[1] <= '9') {
    int32_t count = 1;
    ScanLine(line, "g%d", &count);
    return 1 + (count < 0 ? 0 : static_cast<uint64_t>(count));
  }
  if (first == 'g') return 2;
  return 1;
}

// The piece of `input` that nuruka reads as one line from `*pos` on: up to
// and including the next newline, at most kMaxLineBytes bytes.
std::string PieceAt(std::string_view input, std::size_t* pos) {
  std::string line;
  while (*pos < input.size() && line.size() < kMaxLineBytes) {
    const char c = input[(*pos)++];
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

// The most work that a line of a replayed file may ask for.  It may start at
// any byte of the input: a recording can rewrite the very file being
// replayed, and the replay then reads on from its old place in the new text.
uint64_t MostWorkOfAnyLine(std::string_view input) {
  uint64_t most = 1;  // what a line that starts with any other byte costs
  for (std::size_t start = 0; start < input.size(); ++start) {
    const char c = input[start];
    if (!((c >= '0' && c <= '9') || c == 'd' || c == '+' || c == '-' ||
          c == 'r' || c == 'k' || c == 'm' || c == 'g')) {
      continue;
    }
    std::size_t pos = start;
    const uint64_t work = WorkOfLine(PieceAt(input, &pos).c_str());
    if (work > most) most = work;
  }
  return most;
}

bool WithinBounds(std::string_view input) {
  uint64_t work = 0;
  uint64_t lines = 0;
  bool replays = false;
  for (std::size_t pos = 0; pos < input.size();) {
    const std::string line = PieceAt(input, &pos);
    // c_str() ends the command at its first NUL, as the loop does.
    const char* command = line.c_str();
    work += WorkOfLine(command);
    ++lines;
    if (command[0] == 'm' && command[1] != 'a') replays = true;
  }
  if (!replays) return work <= kMaxWork;
  // A pass through a file reads typed lines: at most `work`.  A typed line
  // may start up to 100 more passes.  Each recording that rewrites a file
  // while it is replayed (one per typed line at most) adds the lines of the
  // new text, and up to one cut line per 255 bytes where the reading goes
  // on from its old place.
  const uint64_t cut_lines = input.size() / kMaxLineBytes + 1;
  return (kMaxChainedReplays + 1) * work +
             lines * (work + cut_lines * MostWorkOfAnyLine(input)) <=
         kMaxWork;
}

int RunSession(const std::string& dir, std::string_view input) {
  FuzzConsole console(input);
  FakeClock clock;
  RandomSource rng;
  DiskFiles files(dir);
  Session session(console, clock, rng, files, kDefaultScrambleKey);
  return wmain(session);
}

void RunInput(std::string_view input) {
  if (!WithinBounds(input)) return;
  const int open_before = OpenDescriptors();
  {
    TempDir dir;
    if (dir.path().empty()) std::abort();
    const int status = RunSession(dir.path(), input);
    if (status != 0 && status != 1) std::abort();
    if (std::filesystem::exists(dir.path() + "/" + kScrambledLogName)) {
      RunSession(dir.path(), "lr\n");
    }
  }
  if (OpenDescriptors() != open_before) {
    std::fprintf(stderr, "a file descriptor was left open\n");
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
