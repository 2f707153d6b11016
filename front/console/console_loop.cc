// Tested by console_loop_test.cc and the end-to-end tests in tests/.
#include "front/console/console_loop.h"

#include <string>

#include "engine/engine.h"
#include "engine/session.h"

namespace nuruka {

int wmain(Session& s) {
  Outcome outcome = Start(s);
  std::string line;
  while (!outcome.ended) {
    outcome = s.console.ReadLine(&line) ? Feed(s, line) : EndOfInput(s);
  }
  s.console.Flush();
  return outcome.status;
}

}  // namespace nuruka
