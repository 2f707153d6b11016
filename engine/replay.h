// The replay of a memory file: where the command loop takes its lines from
// while a replay runs.  Driven by engine/macros.cc.
#ifndef NURUKA_ENGINE_REPLAY_H_
#define NURUKA_ENGINE_REPLAY_H_

#include <cstdint>
#include <memory>

#include "platform/files.h"

namespace nuruka {

// Replays that m lines read from memory files may start in a row, counted
// since the last line read from the console.  Bounds a memory file that
// replays itself.
constexpr int kMaxChainedReplays = 100;

struct Replay {
  bool active() const { return Mem != -1; }

  int32_t Mem = -1;         // number of the file being replayed, or -1
  std::unique_ptr<ReadableFile> fM;  // that file, open while it is replayed
  bool line_from_file = false;  // the current command line came from fM
  int chained = 0;          // replays started by m lines read from files
};

}  // namespace nuruka

#endif  // NURUKA_ENGINE_REPLAY_H_
