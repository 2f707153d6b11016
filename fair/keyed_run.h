// KeyedRun: one fair run of nuruka, as the room server runs a member's
// (table/member_run.h) and as the verifier runs it again from an export
// (verify/verify.cc): the engine on files kept in memory
// (platform/memory_files.h), a console that captures what nuruka shows, a
// clock that always reads the run's start time, and the dice on a
// fair::KeyedRandom keyed from the run's seeds, each seed taking over at its
// first line.  One harness for both, so that the verifier's replay is the
// server's run and not a copy that could drift from it.
//
// The engine is deterministic: the same start time, stamp, files, seeds and
// lines give the same bytes shown and written, whoever runs them.
//
// The header holds no engine header (the engine lives behind it), so that
// code whose texts are UTF-8, such as the verifier, can use it without the
// build's CP932 conversion.  Tested by keyed_run_test.cc, and through the
// room server's runs (table/member_run_test.cc) and the verifier
// (verify/verify_test.cc).
#ifndef NURUKA_FAIR_KEYED_RUN_H_
#define NURUKA_FAIR_KEYED_RUN_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fair/fair.h"
#include "platform/memory_files.h"

namespace nuruka {

struct Session;  // engine/session.h

namespace fair {

class KeyedRun {
 public:
  // One seed of the run: its key keys the dice from line `from_line` on (an
  // index into the lines fed; the first seed's is 0).  A seed of one line
  // (a secret line's: doc/fair-dice.md, "Secret lines") keys that line
  // only, on a stream of its own; the line after it rolls on where the
  // run's stream left off, as if the secret line had rolled nothing.
  struct Seed {
    Key key{};
    std::size_t from_line = 0;
    bool one_line = false;
  };

  // What one call showed and changed.
  struct Step {
    std::string output;  // CP932, as nuruka showed it
    // What the call did to the files, by name (MemoryFiles::TakeChanges).
    std::map<std::string, FileChange> files;
    bool ended = false;  // the run has ended (e, or a fatal error)
  };

  // Starts the run at `start_time` on `files` (name to bytes), its play log
  // named from `stamp` (Clock::LocalStamp of the start time, as the server
  // that ran it gave it), the dice keyed by seeds[0]; every later seed
  // takes over as Rekey says.  *start, if not null, receives what the start
  // showed and wrote (the banner, the new play log).  REQUIRES: `seeds` is
  // not empty and its from_lines do not decrease.
  KeyedRun(int64_t start_time, std::string stamp,
           std::map<std::string, std::string> files,
           const std::vector<Seed>& seeds, Step* start = nullptr);
  ~KeyedRun();
  KeyedRun(const KeyedRun&) = delete;
  KeyedRun& operator=(const KeyedRun&) = delete;

  // Feeds one typed line (CP932, newline included), which the engine cuts
  // as the console does, and counts it.  A run that has ended takes no
  // more lines and shows nothing; an empty line is not fed.
  Step Feed(std::string_view cp932_line);

  // `seed` takes over the dice just before line seed.from_line is fed, or
  // at once if that many lines have been fed already (a new seed of a live
  // run: from the next line on).  REQUIRES: seed.from_line is not below
  // that of a seed given before.
  void Rekey(const Seed& seed);

  // Outputs of the dice since the last seed took over (the server rotates
  // the seed once they reach kOutputsPerKey).
  uint64_t outputs_since_seeding() const;
  // Lines fed so far: the index of the next line.
  std::size_t lines_fed() const;
  bool ended() const;
  // The play log's name, e.g. "20260102030405.txt".
  const std::string& play_log() const;
  const std::map<std::string, std::string>& files() const;
  // The bytes of the files together, names included.
  std::size_t files_bytes() const;
  // The engine's state, for those who include engine/session.h (the room
  // server judges the cost of the next line by it).
  const Session& session() const;
  // The bytes a run holds apart from its files and this object: the
  // engine's session and what it runs on (bench/table_store_bench.cc).
  static std::size_t engine_bytes();

 private:
  struct Engine;  // the engine's session and what it runs on
  // Lets every seed whose line has come take over the dice.
  void TakeOverDue();

  std::unique_ptr<Engine> engine_;
  std::deque<Seed> waiting_;  // seeds whose line has not come, in order
  std::size_t lines_fed_ = 0;
};

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_KEYED_RUN_H_
