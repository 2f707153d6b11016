// Tested by line_work_test.cc.
#include "table/line_work.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/replay.h"
#include "platform/console.h"
#include "rules/dice/dice.h"
#include "rules/expression/expr.h"
#include "rules/line/command_table.h"

namespace nuruka {
namespace {

constexpr uint64_t kRatingRollWork = 36;
constexpr uint64_t kGrowthRollWork = 13;
constexpr uint64_t kMakeWork = 12;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t Add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }
uint64_t Times(uint64_t a, uint64_t n) {
  return n != 0 && a > kMax / n ? kMax : a * n;
}

class DiceCounter : public ExprTermSink {
 public:
  void OnTerm(const ExprTerm& term) override {
    if (term.kind == ExprTerm::Kind::kRating) {
      dice_ = Add(dice_, kRatingRollWork);
    } else if (term.kind == ExprTerm::Kind::kDice) {
      dice_ = Add(dice_, static_cast<uint64_t>(
                             DiceThrown(static_cast<int32_t>(term.first))));
    }
  }
  uint64_t dice() const { return dice_; }

 private:
  uint64_t dice_ = 0;
};

// A command line as the engine runs it: a C string, so a NUL ends it.
std::string AsCommand(std::string_view piece) {
  return std::string(piece).c_str();
}

bool IsMemoryFile(const std::string& name) {
  return name.size() > 5 && name[0] == 'M' &&
         name.compare(name.size() - 4, 4, ".txt") == 0;
}

// The work of one command line other than a replay (a replay costs 1 here:
// its passes are counted by the caller).
uint64_t CommandWork(const std::string& line) {
  const Command command = ClassifyLine(line.c_str(), false).command;
  switch (command) {
    case Command::kExpression: {
      DiceCounter counter;
      ReadExpression(line.c_str(), &counter);
      return Add(1, counter.dice());
    }
    case Command::kRate:
      return 1 + kRatingRollWork;
    case Command::kMake:
      return 1 + kMakeWork;
    case Command::kGlow: {
      const int32_t count = ReadArguments(command, line.c_str()).numbers[0];
      return Add(1, Times(kGrowthRollWork,
                          count < 0 ? 0 : static_cast<uint64_t>(count)));
    }
    default:
      return 1;
  }
}

bool IsReplay(const std::string& line) {
  return ClassifyLine(line.c_str(), false).command == Command::kReplay;
}

// One pass through a memory file: its lines as a replay reads them.  An
// empty line repeats the line before it.  Sets *may_chain when a line could
// start a further replay.
uint64_t PassWork(std::string_view bytes, bool* may_chain) {
  uint64_t work = 0;
  std::string previous;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = LineLength(bytes.substr(pos));
    std::string line = AsCommand(bytes.substr(pos, n));
    pos += n;
    if (!line.empty() && line[0] == '\n') {
      *may_chain = true;
      line = previous;
    }
    if (IsReplay(line)) *may_chain = true;
    work = Add(work, CommandWork(line));
    previous = line;
  }
  return work;
}

// What a replay started by `line` may cost: one pass through its file, or,
// if files may start each other, kMaxChainedReplays + 1 passes through the
// costliest.
uint64_t ReplayWork(const std::string& line,
                    const std::map<std::string, std::string>& files) {
  const CommandArguments args = ReadArguments(Command::kReplay, line.c_str());
  const std::string own =
      args.count > 0 ? "M" + std::to_string(args.numbers[0]) + ".txt" : "";
  bool may_chain = false;
  uint64_t costliest = 0;
  uint64_t own_work = 0;
  for (const auto& [name, bytes] : files) {
    if (!IsMemoryFile(name)) continue;
    const uint64_t work = PassWork(bytes, &may_chain);
    costliest = std::max(costliest, work);
    if (name == own) own_work = work;
  }
  if (may_chain) return Times(costliest, kMaxChainedReplays + 1);
  return own.empty() ? costliest : own_work;
}

}  // namespace

uint64_t LineWork(std::string_view typed, const RunState& state) {
  static const std::map<std::string, std::string> kNoFiles;
  const auto& files = state.files != nullptr ? *state.files : kNoFiles;
  uint64_t work = 0;
  std::string previous = state.previous;
  for (std::size_t pos = 0; pos < typed.size();) {
    const std::size_t n = LineLength(typed.substr(pos));
    std::string line = AsCommand(typed.substr(pos, n));
    pos += n;
    if (!line.empty() && line[0] == '\n') line = previous;
    work = Add(work, CommandWork(line));
    if (IsReplay(line)) work = Add(work, ReplayWork(line, files));
    previous = line;
  }
  if (state.recording && state.replaying) {
    work = Add(work, ReplayWork("m", files));
  }
  return work;
}

}  // namespace nuruka
