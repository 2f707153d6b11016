// The replay of a run (doc/fair-dice.md): the run again on the engine from
// its start time, play log name, files at start and seeds, through the
// keyed run the room server runs (fair/keyed_run.h), every line fed as the
// export says it was, and compared byte for byte: the start's output, each
// line as typed against the bytes fed, each output against the export's
// CP932 bytes and against its line event's text (UTF-8, cut as the server
// cuts it).
#ifndef NURUKA_VERIFY_REPLAY_H_
#define NURUKA_VERIFY_REPLAY_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "fair/export.h"
#include "verify/export_index.h"
#include "verify/verify.h"

namespace nuruka {

// Replays lines [0, end) of `run`, keyed by the run's seeds `keying` (its
// indices into run.seeds: the first seed and every seed that keys one of
// those lines, each with its server seed).  Counts the lines that match in
// *lines_checked, and returns the first that does not, if any.
// REQUIRES: the run's checks (run_checks.h) passed: its line events are
// those of its lines, its seeds' server seeds are 64 hex digits.
std::optional<Problem> Replay(const fair::Export& export_data,
                              const ExportIndex& index,
                              const fair::ExportRun& run,
                              const std::vector<std::size_t>& keying,
                              std::size_t end, std::size_t* lines_checked);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_REPLAY_H_
