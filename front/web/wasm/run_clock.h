// The clock of the page's runs.  The page that ships takes the browser's
// (browser_clock.cc); the page that the tests drive takes a fixed time
// (fixed_clock.cc), so that its dice and play log can be set beside the
// console program's at the same time.  Each build links one of the two.
#ifndef NURUKA_FRONT_WEB_WASM_RUN_CLOCK_H_
#define NURUKA_FRONT_WEB_WASM_RUN_CLOCK_H_

#include "platform/clock.h"

namespace nuruka {

// Lives as long as the program.
Clock& RunClock();

}  // namespace nuruka

#endif  // NURUKA_FRONT_WEB_WASM_RUN_CLOCK_H_
