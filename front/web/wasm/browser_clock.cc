// The browser's clock: in Emscripten, time() is the browser's Date.now() and
// localtime_r its local time zone, as a console program has the system's.
#include "front/web/wasm/run_clock.h"

namespace nuruka {

Clock& RunClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace nuruka
