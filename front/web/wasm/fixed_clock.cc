// Test-only: the clock of the page the tests drive stands at one time, so
// that the page seeds its dice and names its play log as the console
// program does under faketime at that time.  The local time is the
// browser's, as in the page that ships; the tests start the browser in
// Asia/Tokyo.  Linked only into the test page (front/web/CMakeLists.txt).
//
// The time lies past 2038-01-19, where a 32-bit time_t ends, so that the
// tests show the page's dice and play log right beyond it.
#include "front/web/wasm/browser_clock.h"
#include "front/web/wasm/run_clock.h"

namespace nuruka {
namespace {

// 2040-12-13 20:30:00 in Tokyo.  front/web/test/web.test.mjs starts the
// console program at the same time.
constexpr int64_t kFixedSeconds = 2239011000;

class FixedClock : public BrowserClock {
 public:
  int64_t Now() override { return kFixedSeconds; }
};

}  // namespace

Clock& RunClock() {
  static FixedClock clock;
  return clock;
}

}  // namespace nuruka
