// The browser's clock, read through JavaScript's Date: the time in
// milliseconds as a double and the local time in the browser's time zone.
// Emscripten's own time() and localtime_r take the seconds as a 32-bit
// time_t, which would stop at 2038-01-19; a console program has the system's
// 64-bit clock.
#ifndef NURUKA_FRONT_WEB_WASM_BROWSER_CLOCK_H_
#define NURUKA_FRONT_WEB_WASM_BROWSER_CLOCK_H_

#include "platform/clock.h"

namespace nuruka {

class BrowserClock : public Clock {
 public:
  int64_t Now() override;
  std::string LocalStamp(int64_t seconds) override;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_WEB_WASM_BROWSER_CLOCK_H_
