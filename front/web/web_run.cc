// Tested by web_run_test.cc and, in the browser, front/web/test/.
#include "front/web/web_run.h"

#include <cassert>
#include <utility>

#include "platform/console.h"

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
  while (!outcome_.ended && !typed.empty()) {
    const std::size_t n = LineLength(typed);
    outcome_ = nuruka::Feed(session_, typed.substr(0, n));
    typed.remove_prefix(n);
  }
  console_.Flush();
  return outcome_;
}

}  // namespace nuruka
