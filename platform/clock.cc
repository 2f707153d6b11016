#include "platform/clock.h"

#include <ctime>

namespace nuruka {

int64_t SystemClock::Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string SystemClock::LocalStamp(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return std::string(text, n);
}

}  // namespace nuruka
