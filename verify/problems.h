// The verifier's problems (verify.h, Problem) as its checks make them: at
// an event, for a reason, and with the stretch of differing bytes when
// bytes differ.  Shared by the room's checks, the runs' and the replay.
#ifndef NURUKA_VERIFY_PROBLEMS_H_
#define NURUKA_VERIFY_PROBLEMS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "verify/verify.h"

namespace nuruka {

// A problem at event `seq` (0: at none).
Problem At(int64_t seq, std::string why);

// A problem of differing bytes, `shown` (what the export says) against
// `replayed` (what the check found), CP932 if `cp932` else UTF-8: the
// stretch around the first difference of each, as text.
Problem Differ(int64_t seq, const std::string& what, std::string_view shown,
               std::string_view replayed, bool cp932);

// "event 12".
std::string EventName(int64_t seq);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_PROBLEMS_H_
