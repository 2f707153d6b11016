// The replay of a memory file: where the engine takes its command lines
// from while a replay runs, and the bound on replays that start each other.
#ifndef NURUKA_ENGINE_REPLAY_H_
#define NURUKA_ENGINE_REPLAY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace nuruka {

// Replays that m lines read from memory files may start in a row, counted
// since the last line typed.  Bounds a memory file that replays itself.
constexpr int kMaxChainedReplays = 100;

class Replay {
 public:
  // Whether a replay runs.  -1 is the "no replay" number (Mem), so a file
  // M-1.txt is never replayed.
  bool active() const { return Mem_ != -1; }

  // Replays `file`, memory file `num`, in place of any replay running (whose
  // file is closed).  A null file, or num -1, starts no replay.
  void Start(int32_t num, std::unique_ptr<ReadableFile> file);
  void Stop();

  // Takes the next line of the file (see kMaxLineBytes).  At the end of the
  // file the replay stops and false is returned.
  bool NextLine(std::string* line);

  // The source of the current command line: typed, which starts the count
  // of chained replays afresh, or read from the file.
  void LineTyped();
  void LineReplayed() { line_from_file_ = true; }

  // Whether the m line being run may start a replay: always when typed, and
  // at most kMaxChainedReplays times in a row when read from a file.
  bool MayStart();

 private:
  int32_t Mem_ = -1;                 // number of the file being replayed
  std::unique_ptr<ReadableFile> fM_;  // that file, open while replayed
  bool line_from_file_ = false;
  int chained_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_ENGINE_REPLAY_H_
