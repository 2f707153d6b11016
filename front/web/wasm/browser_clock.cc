#include "front/web/wasm/browser_clock.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>

// The local calendar time of `seconds` since the epoch, as six ints: year,
// month (1-12), day, hours, minutes, seconds.
EM_JS(void, nuruka_local_time, (double seconds, int* fields), {
  const date = new Date(seconds * 1000);
  const values = [date.getFullYear(), date.getMonth() + 1, date.getDate(),
                  date.getHours(), date.getMinutes(), date.getSeconds()];
  for (let i = 0; i < 6; i++) HEAP32[(fields >> 2) + i] = values[i];
});

namespace nuruka {

int64_t BrowserClock::Now() {
  return static_cast<int64_t>(std::floor(emscripten_date_now() / 1000));
}

// "%Y%m%d%H%M%S", as strftime writes it on the console.
std::string BrowserClock::LocalStamp(int64_t seconds) {
  int f[6] = {};
  nuruka_local_time(static_cast<double>(seconds), f);
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", f[0], f[1],
                              f[2], f[3], f[4], f[5]);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace nuruka
