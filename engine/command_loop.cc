// Tested by command_loop_test.cc and the end-to-end tests in tests/.
#include "engine/command_loop.h"

#include <string>

#include "engine/dispatch.h"
#include "engine/macros.h"
#include "engine/session.h"

namespace nuruka {
namespace {

int Fatal(Session& s, const char* message = kFileOpenError) {
  s.out.PrintText(message);
  s.console.Flush();
  return 1;
}

// A command line is a C string: a NUL byte ends it where it stands.
void CutAtNul(std::string* line) { line->resize(std::char_traits<char>::length(line->c_str())); }

// Takes the next command line into s.buff, from the replayed memory file
// (echoed) or else from the console.  False at the end of console input.
bool TakeLine(Session& s) {
  if (s.replay.active()) {
    if (ReadReplayLine(s, &s.buff)) {
      CutAtNul(&s.buff);
      s.out.PrintText(s.buff);
      s.replay.line_from_file = true;
      return true;
    }
    s.out.PrintText(kPrompt);
  }
  s.replay.line_from_file = false;
  s.replay.chained = 0;
  if (!s.console.ReadLine(&s.buff)) return false;
  CutAtNul(&s.buff);
  return true;
}

}  // namespace

int wmain(Session& s) {
  s.out.set_code_num(s.scramble_key);
  CharInit(s.make);
  s.rng.init_rand(static_cast<uint32_t>(s.clock.Now()));
  s.modes = DiceModes{};
  s.replay.Mem = -1;
  if (!s.out.CreatePlayLog(s.clock.LocalStamp(s.clock.Now()))) return Fatal(s);
  s.out.PrintText(kBanner);
  s.out.PrintText(kFirstPrompt);

  for (;;) {
    if (!s.out.ReopenScrambledLog()) return Fatal(s);
    if (!TakeLine(s)) break;
    if (s.buff[0] == '\n') s.buff = s.buf2;

    Flow flow = Dispatch(s);
    if (flow == Flow::kExit) break;
    if (flow == Flow::kFatal) return Fatal(s);
    // A log that lost part of this command must not go on as if whole.
    if (s.out.write_failed()) return Fatal(s, kFileWriteError);

    s.buf2 = s.buff;
    if (!s.out.EndCommand()) return Fatal(s, kFileWriteError);
    s.out.PrintText(s.replay.active() ? "\n" : kPrompt);
    if (!s.out.ReopenPlayLog()) return Fatal(s);
  }
  s.console.Flush();
  return 0;
}

}  // namespace nuruka
