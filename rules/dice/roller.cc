// Tested by roller_test.cc and modes_test.cc.
#include <cassert>
#include <cstddef>
#include <string_view>

#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/dice/modes.h"
#include "rules/dice/random_source.h"

namespace nuruka {
namespace {

// Collects the faces of one roll as text and hands it to the channels a
// chunk at a time.  A roll may hold millions of dice (1000000d6), and
// formatting and writing each face on its own cost many times more than
// rolling it.  The bytes that reach each channel are the same as with one
// write per face: only how they are cut into writes differs.
class FaceText {
 public:
  explicit FaceText(Channels& out) : out_(out) {}
  FaceText(const FaceText&) = delete;
  FaceText& operator=(const FaceText&) = delete;
  ~FaceText() { Flush(); }

  // Appends "," (unless first) and the face in decimal.
  void Add(uint32_t face, bool first) {
    if (sizeof buffer_ - used_ < kLongestFace) Flush();
    if (!first) buffer_[used_++] = ',';
    if (face < 10) {  // most dice have six faces
      buffer_[used_++] = static_cast<char>('0' + face);
      return;
    }
    char digits[10];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + face % 10);
      face /= 10;
    } while (face != 0);
    while (n > 0) buffer_[used_++] = digits[--n];
  }

  void Flush() {
    if (used_ == 0) return;
    out_.EmitText(std::string_view(buffer_, used_));
    used_ = 0;
  }

 private:
  // "," and the ten digits of the largest 32-bit number.
  static constexpr std::size_t kLongestFace = 11;

  Channels& out_;
  char buffer_[4096];
  std::size_t used_ = 0;
};

}  // namespace

int32_t dice(const Roller& roller, int32_t num, int32_t face) {
  assert(face >= 1);
  int32_t by_mode = 0;
  if (RollByMode(roller, num, face, &by_mode)) return by_mode;

  const uint32_t faces = static_cast<uint32_t>(face);
  FaceText text(roller.out);
  uint32_t value = DrawBelow(roller.rng, faces) + 1;
  uint32_t sum = value;
  text.Add(value, true);
  for (int32_t i = 1; i < DiceThrown(num); ++i) {
    value = PairedDrawBelow(roller.rng, faces) + 1;
    sum += value;
    text.Add(value, false);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace nuruka
