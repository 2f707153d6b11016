// The C functions through which the page's worker (front/web/page/worker.js)
// runs nuruka, one run at a time.  What a run shows goes to the worker's
// Module.onOutput as it is written (front/web/web_console.h).
//
//   nuruka_start(directory)  starts a new run with its files in `directory`
//                            (the one before, if any, is dropped); returns
//                            1 while the run goes on
//   nuruka_feed(bytes, n)    feeds one typed line (web_run.h); returns 1
//                            while the run goes on
//   nuruka_status()          the exit status once the run has ended
//
// The current run is the one piece of state here: a worker is one player's
// program, as a process is on the console.
#include <emscripten.h>

#include <memory>
#include <string>
#include <string_view>

#include "channels/scramble.h"
#include "front/web/wasm/current_run.h"
#include "front/web/wasm/run_clock.h"
#include "front/web/web_run.h"
#include "platform/files.h"

// Hands the bytes to the worker as a view of the WebAssembly memory, which
// the worker copies at once: later writes reuse that memory.
EM_JS(void, nuruka_hand_to_worker, (const char* bytes, int size),
      { Module["onOutput"](HEAPU8.subarray(bytes, bytes + size)); });

namespace nuruka {
namespace {

struct PageRun {
  explicit PageRun(const std::string& directory) : files(directory) {}
  DiskFiles files;
  std::unique_ptr<WebRun> run;
};

std::unique_ptr<PageRun>& Current() {
  static std::unique_ptr<PageRun> current;
  return current;
}

int Running(const Outcome& outcome) { return outcome.ended ? 0 : 1; }

}  // namespace

Session* CurrentSession() {
  auto& current = Current();
  return current && current->run ? &current->run->session() : nullptr;
}

}  // namespace nuruka

extern "C" {

EMSCRIPTEN_KEEPALIVE int nuruka_start(const char* directory) {
  using nuruka::PageRun;
  auto& current = nuruka::Current();
  current.reset();  // closes what the run before held, before the next opens
  current = std::make_unique<PageRun>(directory);
  current->run = std::make_unique<nuruka::WebRun>(
      nuruka::RunClock(), current->files, nuruka::kDefaultScrambleKey,
      [](std::string_view bytes) {
        nuruka_hand_to_worker(bytes.data(), static_cast<int>(bytes.size()));
      });
  return nuruka::Running(current->run->Start());
}

EMSCRIPTEN_KEEPALIVE int nuruka_feed(const char* bytes, int size) {
  auto& current = nuruka::Current();
  if (!current || size < 0) return 0;
  return nuruka::Running(current->run->Feed(
      std::string_view(bytes, static_cast<std::size_t>(size))));
}

EMSCRIPTEN_KEEPALIVE int nuruka_status() {
  auto& current = nuruka::Current();
  return current ? current->run->outcome().status : 0;
}

}  // extern "C"
