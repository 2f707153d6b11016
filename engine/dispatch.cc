// Tested by dispatch_test.cc.
#include "engine/dispatch.h"

#include <string_view>

#include "engine/commands.h"
#include "engine/macros.h"
#include "engine/scrambled_log.h"
#include "engine/session.h"

namespace nuruka {
namespace {

using Handler = Flow (*)(Session& s, const char* line);
using Guard = bool (*)(const Session& s, const char* line);

struct Command {
  std::string_view prefix;  // the line's first bytes, compared exactly
  Guard when;               // a further condition, or null
  bool logged;              // the line goes to the logs before the handler
  Handler run;
};

Flow Exit(Session&, const char*) { return Flow::kExit; }
Flow Nothing(Session&, const char*) { return Flow::kGoOn; }
bool ScrambledLogOff(const Session& s, const char*) { return !s.out.Code(); }
bool ReDisLine(const Session&, const char* line) { return IsReDisLine(line); }

// Rows are tried from the top; the first whose prefix and condition hold
// wins.  ORDER MATTERS: a row must come before every row whose prefix is a
// prefix of its own (na before n, lr/ldc/ld before l, co before c, ma
// before m), and the empty prefix, which takes every other line (digits, d,
// +, -, other bytes, the empty line), comes last.
const Command kCommands[] = {
    {"na", nullptr, false, ModeCommand<CursedDiceOn>},
    {"n", nullptr, false, ModeCommand<JackpotOn>},
    {"o", nullptr, false, ModeCommand<JackpotOff>},
    {"e", nullptr, false, Exit},
    {"E", nullptr, false, Exit},
    {"lr", ScrambledLogOff, false, ShowScrambledLogCommand},
    {"lr", nullptr, false, ModeCommand<ToggleLuckStock>},
    {"ldc", ReDisLine, true, ReDisCommand},
    {"ldc", nullptr, false, Nothing},
    {"ld", nullptr, true, DisasterCommand},
    {"l", nullptr, false, ModeCommand<ToggleLuckStock>},
    {"r", nullptr, true, RateCommand},
    {"k", nullptr, true, RateCommand},
    {"co", ScrambledLogOff, false, StartScrambledLogCommand},
    {"c", nullptr, true, CheckCommand},
    {"ma", nullptr, true, MakeCommand},
    {"m", nullptr, false, ReplayCommand},
    {"g", nullptr, true, GlowCommand},
    {"s", nullptr, false, RecordCommand},
    {"", nullptr, true, ExpressionCommand},
};

}  // namespace

Flow Dispatch(Session& s) {
  const char* line = s.buff.c_str();
  const std::string_view bytes(line);
  for (const Command& command : kCommands) {
    if (bytes.substr(0, command.prefix.size()) != command.prefix) continue;
    if (command.when != nullptr && !command.when(s, line)) continue;
    if (command.logged) s.out.log_text(bytes);
    return command.run(s, line);
  }
  return Flow::kGoOn;  // not reached: the last row takes every line
}

}  // namespace nuruka
