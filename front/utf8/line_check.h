// LineCheck: what nuruka-utf8 says about a typed line before it sends it.
//
// A line that will not do what it looks like (nuruka skips some of its
// bytes, or it ends the run without being e, end or E) is read back under
// the input, in the words every front end uses (reading/read_back.h);
// a line that would end the run that way is sent only once the player says
// so.  An ordinary line passes in silence.
//
// The companion sees only what is typed, not nuruka's state: whether co has
// started the scrambled log it does not know (the read-back says both),
// Locked.dat it looks for in the directory nuruka runs in, and a recording
// it follows from the lines it sends (set m<n> until a line beginning with
// "end").
#ifndef NURUKA_FRONT_UTF8_LINE_CHECK_H_
#define NURUKA_FRONT_UTF8_LINE_CHECK_H_

#include <memory>
#include <string>

#include "reading/read_back.h"
#include "text/cp932_stream.h"

namespace nuruka {

class LineCheck {
 public:
  // `directory` is where nuruka runs (its files are there).
  explicit LineCheck(std::string directory);

  // The read-back of `cp932`, a typed line without its newline.
  ReadBack Read(const std::string& cp932);

  // Whether the player must confirm the line before it is sent: it ends the
  // run and does not look like it.
  static bool MustConfirm(const ReadBack& back) {
    return back.ends_run && back.warn;
  }

  // The line went to nuruka: follows the recording it starts or ends.
  void Sent(const std::string& cp932);

 private:
  std::string directory_;
  bool recording_ = false;
  int32_t recording_num_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_LINE_CHECK_H_
