// nuruka: answers --help and --version, or else wires the real console,
// clock, files of the current directory and random source into a Session and
// runs it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/session.h"
#include "front/cli/arguments.h"
#include "front/console/console_loop.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/std_descriptors.h"
#include "platform/windows_console.h"
#include "rules/dice/random_source.h"

namespace {

int Run(const std::vector<std::string>& args) {
  nuruka::OpenClosedStdDescriptors();
  if (std::optional<int> status =
          nuruka::AnswerArguments(nuruka::kNurukaInfo, args, stdout, stderr)) {
    return *status;  // before anything is written: no play log
  }
  // A reader that went away must not end nuruka (its logs still matter),
  // and a log grown past the file size limit is a write error that nuruka
  // reports and ends on, like a full disk, not a signal that kills it
  // without a word.
  nuruka::IgnoreSignalsOfFailedWrites();
  nuruka::StdConsole console(stdin, stdout);
  nuruka::SystemClock clock;
  nuruka::RandomSource rng;
  nuruka::DiskFiles files;
  nuruka::Session session(
      console, clock, rng, files,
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
