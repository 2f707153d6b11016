// Checking a room's export (fair/export.h, doc/fair-dice.md) without
// trusting the server that wrote it:
//  - the chain: events 1, 2, ... each in its place, each `prev` the hash of
//    the one before, each `hash` that of its own content, the head the last
//    event's and signed by the export's server key (and that key the one
//    expected, if given);
//  - every line event belongs to a run, every reveal of a secret line shows
//    that line, and every run's seeds were committed before the run rolled
//    with them;
//  - every revealed server seed matches its commitment, and the run, run
//    again on the engine from its seeds, start time and files, shows every
//    line's output byte for byte, which the line event showed (UTF-8, cut
//    as the server cuts it).
// Per run the verdict is verified, not yet revealed (a seed still secret:
// only what can be checked without it was), or failed at the first event
// that does not hold, with the bytes that differ.
//
// Texts are UTF-8; nothing here throws.  Used by nuruka-verify (main.cc).
#ifndef NURUKA_VERIFY_VERIFY_H_
#define NURUKA_VERIFY_VERIFY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fair/export.h"

namespace nuruka {

// One thing that does not hold, at event `seq` (0: at no event, the export
// itself).  `shown` and `replayed`, when the problem is differing bytes,
// hold the stretch around the first difference as UTF-8 text: what the
// export says, and what the check found.
struct Problem {
  int64_t seq = 0;
  std::string why;
  std::string shown;
  std::string replayed;
};

enum class RunVerdict { kVerified, kNotRevealed, kFailed };

struct RunReport {
  int64_t run = 0;
  std::string member;
  RunVerdict verdict = RunVerdict::kVerified;
  std::size_t lines_checked = 0;  // replayed and matched
  Problem problem;                // kFailed: the first
};

struct VerifyReport {
  std::string server_key;  // hex
  std::size_t events = 0;
  std::vector<Problem> room;  // the chain, and events no run accounts for
  bool signature_good = false;
  bool key_expected = true;  // the export's key is the one asked for
  std::vector<RunReport> runs;

  // Whether everything revealed verifies: the exit status 0 of
  // nuruka-verify.  Runs not yet revealed do not count against it.
  bool ok() const;
};

// Checks `export_data`.  A signature proves only that whoever holds the
// export's key signed it; with `expected_key` (the key the server shows on
// its page), an export under any other key fails too.
VerifyReport Verify(const fair::Export& export_data,
                    const fair::Bytes32* expected_key = nullptr);

// The report as nuruka-verify prints it: one line per check and run, the
// differing bytes on indented lines below a failure.
std::string FormatReport(const VerifyReport& report);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_VERIFY_H_
