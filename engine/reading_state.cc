// Tested in the page by front/web/test/read_back.test.mjs (the line before,
// co, and lr without Locked.dat), the one front end that asks for it.
#include "engine/reading_state.h"

#include "channels/channels.h"
#include "engine/session.h"

namespace nuruka {

LineState ReadingState(Session& s) {
  using Known = LineState::Known;
  LineState state;
  state.scrambled_log = s.out.Code() ? Known::kYes : Known::kNo;
  // lr shows Locked.dat only while the scrambled log is off, and ends the
  // run when it cannot open it, as lr opens it.
  if (!s.out.Code()) {
    state.locked_dat = s.files.OpenRegular(kScrambledLogName, FileMode::kBinary,
                                           Links::kRefuse) != nullptr
                           ? Known::kYes
                           : Known::kNo;
  }
  state.previous = s.buf2;
  state.recording = s.recording.active();
  state.recording_num = s.recording.num();
  return state;
}

}  // namespace nuruka
