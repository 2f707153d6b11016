// What a run is in, as the read-back of a typed line needs it
// (rules/line/line_reading.h): whether the scrambled log is on, whether
// Locked.dat is there to show, the line an empty line repeats, and the
// recording in progress.
#ifndef NURUKA_ENGINE_READING_STATE_H_
#define NURUKA_ENGINE_READING_STATE_H_

#include "rules/line/line_reading.h"

namespace nuruka {

struct Session;

// Looks, and changes nothing: Locked.dat is opened to see that it is a
// regular file that can be read, and closed at once.
LineState ReadingState(Session& s);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_READING_STATE_H_
