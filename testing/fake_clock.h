// Test-only clock: a fixed time and the log-name stamp it should give.
#ifndef NURUKA_TESTING_FAKE_CLOCK_H_
#define NURUKA_TESTING_FAKE_CLOCK_H_

#include <string>

#include "platform/clock.h"

namespace nuruka {

class FakeClock : public Clock {
 public:
  FakeClock(int64_t now = 1767323045, std::string stamp = "20260102030405")
      : now_(now), stamp_(std::move(stamp)) {}
  int64_t Now() override { return now_; }
  std::string LocalStamp(int64_t) override { return stamp_; }

 private:
  int64_t now_;
  std::string stamp_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_FAKE_CLOCK_H_
