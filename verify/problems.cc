// Tested by verify_test.cc.
#include "verify/problems.h"

#include <utility>

#include "verify/byte_difference.h"

namespace nuruka {

// The problem carries only a seq and a reason; its shown and replayed stretches stay empty.
Problem At(int64_t seq, std::string why) {
  Problem p;
  p.seq = seq;
  p.why = std::move(why);
  return p;
}

Problem Differ(int64_t seq, const std::string& what, std::string_view shown,
               std::string_view replayed, bool cp932) {
  // The offset is where the bytes first part, or the shorter's length when one is a prefix: shown
  // "abc" against replayed "abcd" gives "differs at byte 3 (3 bytes against 4)".
  const ByteDifference d = FindDifference(shown, replayed, cp932);
  Problem p;
  p.seq = seq;
  p.why = what + " differs at byte " + std::to_string(d.at) + " (" +
          std::to_string(shown.size()) + " bytes against " +
          std::to_string(replayed.size()) + ")";
  p.shown = d.first;
  p.replayed = d.second;
  return p;
}

std::string EventName(int64_t seq) { return "event " + std::to_string(seq); }

}  // namespace nuruka
