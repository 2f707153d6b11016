// The console front end: a whole run of nuruka on a console that types
// lines and shows text (standard input and output, or a test's fake).
#ifndef NURUKA_FRONT_CONSOLE_CONSOLE_LOOP_H_
#define NURUKA_FRONT_CONSOLE_CONSOLE_LOOP_H_

namespace nuruka {

struct Session;

// Starts the run, then reads each typed line from s.console (which shows
// all output first) and feeds it to the engine, until the run ends or the
// input does.  Returns the exit status (engine/engine.h).
int wmain(Session& s);

}  // namespace nuruka

#endif  // NURUKA_FRONT_CONSOLE_CONSOLE_LOOP_H_
