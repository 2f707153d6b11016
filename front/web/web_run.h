// One run of nuruka in the browser page: the command engine with the page's
// console, fed the lines the player types.
//
// The page's worker (front/web/page/worker.js, through the C functions of
// front/web/wasm/exports.cc) makes a WebRun for each run: at load, and again
// when the player starts a new run after one has ended.  The run's files
// live in an Emscripten file system that the worker keeps in the browser's
// IndexedDB; to the engine they are ordinary files (DiskFiles).
#ifndef NURUKA_FRONT_WEB_WEB_RUN_H_
#define NURUKA_FRONT_WEB_WEB_RUN_H_

#include <cstdint>
#include <string_view>

#include "engine/engine.h"
#include "engine/session.h"
#include "front/web/web_console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "rules/dice/random_source.h"

namespace nuruka {

class WebRun {
 public:
  // `clock` and `files` must outlive the WebRun; `sink` receives everything
  // the run shows (WebConsole).
  WebRun(Clock& clock, Files& files, uint8_t scramble_key,
         WebConsole::Sink sink);
  WebRun(const WebRun&) = delete;
  WebRun& operator=(const WebRun&) = delete;

  // Starts the run: seeds the dice from the clock, creates the play log and
  // shows the banner and the first prompt (engine/engine.h).  Call once.
  Outcome Start();

  // Feeds what the player typed, newlines included, to the engine, which
  // cuts it into command lines (engine/engine.h).  Then hands over all
  // output.  Does nothing once the run has ended.
  Outcome Feed(std::string_view typed);

  const Outcome& outcome() const { return outcome_; }
  // The run's state, for reading a typed line back before it is fed
  // (engine/reading_state.h).
  Session& session() { return session_; }

 private:
  WebConsole console_;
  RandomSource rng_;
  Session session_;
  Outcome outcome_;
  bool started_ = false;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_WEB_WEB_RUN_H_
