// RunReplayer: one fair run of a room, run again from what its export says
// (fair/export.h), exactly as the room server runs it
// (table/member_run.h): the engine on the member's files kept in
// memory, a clock that always reads the run's start time, and the dice on a
// KeyedRandom from the seeds' keys.
//
// The header holds no engine header, so the verifier that uses it keeps its
// own texts in UTF-8; the engine lives behind it.
#ifndef NURUKA_VERIFY_REPLAY_RUN_H_
#define NURUKA_VERIFY_REPLAY_RUN_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fair/fair.h"

namespace nuruka {

class RunReplayer {
 public:
  // Starts the run at `start_time` on `files` (name to bytes), its play log
  // named `play_log` ("20260102030405.txt"), the dice keyed by `key`.
  RunReplayer(int64_t start_time, const std::string& play_log,
              const std::map<std::string, std::string>& files,
              const fair::Key& key);
  ~RunReplayer();
  RunReplayer(const RunReplayer&) = delete;
  RunReplayer& operator=(const RunReplayer&) = delete;

  // What the start showed (CP932): the banner and the first prompt.
  const std::string& start_output() const { return start_output_; }

  // The next seed takes over the dice (the server seed's rotation), before
  // the next line.
  void Rekey(const fair::Key& key);

  // Feeds one line (CP932, newline included) and returns what the run
  // showed (CP932).  A run that has ended shows nothing.
  std::string Feed(std::string_view cp932_line);

  bool ended() const;

 private:
  struct Run;  // the engine's session and what it runs on
  std::unique_ptr<Run> run_;
  std::string start_output_;
};

}  // namespace nuruka

#endif  // NURUKA_VERIFY_REPLAY_RUN_H_
