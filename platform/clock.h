// The clock: seeds the dice and names the play log.
//
// Abstract so that tests can pin both (testing/fake_clock.h); main.cc builds
// a SystemClock.
#ifndef NURUKA_PLATFORM_CLOCK_H_
#define NURUKA_PLATFORM_CLOCK_H_

#include <cstdint>
#include <string>

namespace nuruka {

class Clock {
 public:
  virtual ~Clock() = default;

  // Calendar time in whole seconds since the epoch.
  virtual int64_t Now() = 0;

  // The local time of `seconds` as "%Y%m%d%H%M%S" (14 digits).
  virtual std::string LocalStamp(int64_t seconds) = 0;
};

class SystemClock : public Clock {
 public:
  int64_t Now() override;
  std::string LocalStamp(int64_t seconds) override;
};

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_CLOCK_H_
