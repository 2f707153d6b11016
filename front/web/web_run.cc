// Tested by web_run_test.cc and, in the browser, front/web/test/.
#include "front/web/web_run.h"

#include <cassert>
#include <utility>

namespace nuruka {

WebRun::WebRun(Clock& clock, Files& files, uint8_t scramble_key,
               WebConsole::Sink sink)
    : console_(std::move(sink)),
      session_(console_, clock, rng_, files, scramble_key) {}

Outcome WebRun::Start() {
  assert(!started_);
  started_ = true;
  outcome_ = nuruka::Start(session_);
  console_.Flush();
  return outcome_;
}

Outcome WebRun::Feed(std::string_view typed) {
  assert(started_);
  if (!outcome_.ended && !typed.empty()) {
    outcome_ = nuruka::Feed(session_, typed);
  }
  console_.Flush();
  return outcome_;
}

}  // namespace nuruka
