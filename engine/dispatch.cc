// Tested by dispatch_test.cc.
#include "engine/dispatch.h"

#include <string_view>

#include "engine/commands.h"
#include "engine/macros.h"
#include "engine/scrambled_log.h"
#include "engine/session.h"
#include "rules/line/command_table.h"

namespace nuruka {
namespace {

using Handler = Flow (*)(Session& s, const char* line);

Flow Exit(Session&, const char*) { return Flow::kExit; }
Flow Nothing(Session&, const char*) { return Flow::kGoOn; }

// The handler of each command of the command table
// (rules/line/command_table.h).
Handler HandlerOf(Command command) {
  switch (command) {
    case Command::kCursedDiceOn:
      return ModeCommand<CursedDiceOn>;
    case Command::kJackpotOn:
      return ModeCommand<JackpotOn>;
    case Command::kJackpotOff:
      return ModeCommand<JackpotOff>;
    case Command::kExit:
      return Exit;
    case Command::kShowScrambledLog:
      return ShowScrambledLogCommand;
    case Command::kLuckStock:
      return ModeCommand<ToggleLuckStock>;
    case Command::kReDis:
      return ReDisCommand;
    case Command::kNothing:
      return Nothing;
    case Command::kDisaster:
      return DisasterCommand;
    case Command::kRate:
      return RateCommand;
    case Command::kStartScrambledLog:
      return StartScrambledLogCommand;
    case Command::kCheck:
      return CheckCommand;
    case Command::kMake:
      return MakeCommand;
    case Command::kReplay:
      return ReplayCommand;
    case Command::kGlow:
      return GlowCommand;
    case Command::kRecord:
      return RecordCommand;
    case Command::kExpression:
      return ExpressionCommand;
  }
  return Nothing;  // not reached: every command has its handler
}

}  // namespace

Flow Dispatch(Session& s) {
  const char* line = s.buff.c_str();
  const CommandLine c = ClassifyLine(line, s.out.Code());
  if (c.logged) s.out.log_text(std::string_view(line));
  return HandlerOf(c.command)(s, line);
}

}  // namespace nuruka
