// nuruka: wires the real console, clock, working directory and random
// source into a Session and runs it.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dice/random_source.h"
#include "loop/clock.h"
#include "loop/command_loop.h"
#include "loop/console.h"
#include "loop/scramble.h"
#include "loop/session.h"

int main() {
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
