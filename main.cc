// nuruka: answers --help and --version, or else wires the real console,
// clock, working directory and random source into a Session and runs it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "dice/random_source.h"
#include "loop/clock.h"
#include "loop/command_loop.h"
#include "loop/console.h"
#include "loop/scramble.h"
#include "loop/session.h"
#include "loop/windows_console.h"

namespace {

int Run(const std::vector<std::string>& args) {
  if (std::optional<int> status =
          nuruka::AnswerArguments(nuruka::kNurukaInfo, args, stdout, stderr)) {
    return *status;  // before anything is written: no play log
  }
#if defined(SIGPIPE)
  // A reader that went away must not end nuruka: its logs still matter.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  nuruka::StdConsole console(stdin, stdout);
  nuruka::SystemClock clock;
  nuruka::RandomSource rng;
  nuruka::Session session(
      console, clock, rng, nuruka::WorkDir(),
      nuruka::ScrambleKeyFromSetting(std::getenv("NURUKA_SCRAMBLE_KEY")));
  return nuruka::wmain(session);
}

}  // namespace

#if defined(_WIN32)
// Windows starts a Unicode console program here (linked with -municode).
// nuruka's texts are CP932 bytes whatever the console, which shows them in
// code page 932 while nuruka runs.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  nuruka::SetConsoleCodePage932();
  int status = Run(nuruka::ArgumentsAfterName(argc, argv));
  nuruka::RestoreConsoleCodePages();
  return status;
}
#else
int main(int argc, char** argv) {
  return Run(nuruka::ArgumentsAfterName(argc, argv));
}
#endif
