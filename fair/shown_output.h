// How a line's output shows in its event: the room server writes the
// event with it and the verifier checks the event against it, so the rule
// lives here once.
#ifndef NURUKA_FAIR_SHOWN_OUTPUT_H_
#define NURUKA_FAIR_SHOWN_OUTPUT_H_

#include <cstddef>
#include <string>

namespace nuruka {
namespace fair {

// The CP932 output converted to UTF-8 and cut after at most `cap` bytes at
// a character's end, with *cut set when anything was left out.  Bytes that
// are no CP932 character show as U+FFFD.
std::string ShownOutput(const std::string& cp932, std::size_t cap, bool* cut);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_SHOWN_OUTPUT_H_
