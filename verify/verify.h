// Checking a room's export (fair/export.h, doc/fair-dice.md) without
// trusting the server that wrote it:
//  - the room (room_checks.h): the chain whole and its head signed by the
//    export's server key (and that key the one expected, if given), over
//    the room's id and name; every event under the name its member joined
//    with; every secret line sealed over what the export holds of it, and
//    every reveal of one opening its seal; every run an event names listed;
//  - each run (run_checks.h): its start, lines and seeds as the chain has
//    them, every seed committed before its first use and revealed (if at
//    all) after its last, whether its client seed came after its
//    commitment, and the run replayed on the engine as far as its seeds
//    are known (replay.h), byte for byte.
// Per run the verdict is verified, not yet revealed (a seed still secret:
// only what can be checked without it was), not protected (a seed's client
// seed did not come after its commitment, so the server could have chosen
// the seed to suit it), or failed at the first event that does not hold,
// with the bytes that differ.
//
// Texts are UTF-8; nothing here throws.  Used by nuruka-verify (main.cc)
// and the page's verify panel (front/web/wasm/verify_exports.cc).
#ifndef NURUKA_VERIFY_VERIFY_H_
#define NURUKA_VERIFY_VERIFY_H_

#include <cstddef>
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

enum class RunVerdict {
  kVerified,
  kNotRevealed,
  // Everything known holds, but a seed that keyed its dice had no client
  // seed given after its commitment: the dice are as the seeds say, and
  // the server may have chosen the seed.  Counts against the export.
  kNotProtected,
  kFailed,
};

struct RunReport {
  int64_t run = 0;
  std::string member;
  RunVerdict verdict = RunVerdict::kVerified;
  std::size_t lines_checked = 0;  // replayed and matched
  Problem problem;  // kFailed: the first; kNotProtected: the first seed's
};

struct VerifyReport {
  std::string server_key;  // hex
  std::size_t events = 0;
  // The room's checks: the chain, names, secret lines, runs named.
  std::vector<Problem> room;
  bool signature_good = false;
  bool key_expected = true;  // the export's key is the one asked for
  std::vector<RunReport> runs;

  // Whether everything revealed verifies and every run is protected: the
  // exit status 0 of nuruka-verify.  Runs not yet revealed do not count
  // against it.
  bool ok() const;
  // Whether anything failed (not counting runs not protected).
  bool failed() const;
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
