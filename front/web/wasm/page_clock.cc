// The clock of the page that ships: the browser's, in its local time zone,
// as a console program has the system's.
#include "front/web/wasm/browser_clock.h"
#include "front/web/wasm/run_clock.h"

namespace nuruka {

Clock& RunClock() {
  static BrowserClock clock;
  return clock;
}

}  // namespace nuruka
