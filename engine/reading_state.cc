// Tested by reading_state_test.cc.
#include "engine/reading_state.h"

#include "channels/channels.h"
#include "engine/session.h"

namespace nuruka {

LineState ReadingState(Session& s) {
  using Known = LineState::Known;
  LineState state;
  state.scrambled_log = s.out.Code() ? Known::kYes : Known::kNo;
  // lr shows Locked.dat only while the scrambled log is off, and ends the
  // run when it cannot open it.
  if (!s.out.Code()) {
    state.locked_dat =
        s.files.OpenRegular(kScrambledLogName, FileMode::kBinary) != nullptr
            ? Known::kYes
            : Known::kNo;
  }
  state.previous = s.buf2;
  state.recording = s.recording.active();
  state.recording_num = s.recording.num();
  return state;
}

}  // namespace nuruka
