// Tested by verify_test.cc.
#include "verify/verify.h"

#include <string>

#include "fair/chain.h"
#include "fair/fair.h"
#include "fair/server_key.h"
#include "verify/export_index.h"
#include "verify/problems.h"
#include "verify/room_checks.h"
#include "verify/run_checks.h"

namespace nuruka {
namespace {

// Checks a room's export and renders the result as text. Verify indexes the export once and shares
// that index between the room checks and every run's checks; it also checks the head signature
// against the export's own key and, if a key is given, that key against it. FormatReport writes
// one line per check and run. The final line follows failed() and ok(): failed() covers the room,
// signature, key and failed runs, and ok() also refuses runs not protected.
const char* VerdictText(const RunReport& run) {
  switch (run.verdict) {
    case RunVerdict::kVerified:
      return "verified";
    case RunVerdict::kNotRevealed:
      return "not yet revealed";
    case RunVerdict::kNotProtected:
      return "not protected";
    case RunVerdict::kFailed:
      return "FAILED";
  }
  return "";
}

void AppendProblem(const Problem& p, std::string* out) {
  // A seq of 0 marks a problem with the export itself, so no event is named.
  if (p.seq != 0) {
    *out += " at " + EventName(p.seq);
  }
  *out += ": " + p.why + "\n";
  // The byte lines appear only when either side holds text, so a problem without differing bytes
  // stays on one line.
  if (!p.shown.empty() || !p.replayed.empty()) {
    *out += "    export: " + p.shown + "\n";
    *out += "    check:  " + p.replayed + "\n";
  }
}

std::string Replayed(const RunReport& run) {
  return std::to_string(run.lines_checked) + " lines replayed";
}

}  // namespace

bool VerifyReport::failed() const {
  // A good signature under a key other than the expected one still fails.
  if (!room.empty() || !signature_good || !key_expected) return true;
  for (const RunReport& run : runs) {
    if (run.verdict == RunVerdict::kFailed) return true;
  }
  return false;
}

bool VerifyReport::ok() const {
  // Runs not yet revealed pass both failed() and ok(); runs not protected fail only ok().
  if (failed()) return false;
  for (const RunReport& run : runs) {
    if (run.verdict == RunVerdict::kNotProtected) return false;
  }
  return true;
}

VerifyReport Verify(const fair::Export& x, const fair::Bytes32* expected_key) {
  VerifyReport report;
  report.server_key = fair::Hex(x.server_key);
  report.events = x.events.size();
  const ExportIndex index = IndexExport(x);
  CheckRoom(x, index, &report.room);
  report.signature_good = fair::VerifySignature(
      x.server_key,
      fair::HeadMessage(x.room, x.room_name, x.head_seq, x.head_hash),
      x.head_signature);
  // With no expected key, any key is accepted.
  report.key_expected =
      expected_key == nullptr || *expected_key == x.server_key;
  for (const fair::ExportRun& run : x.runs) {
    report.runs.push_back(CheckRun(x, index, run));
  }
  return report;
}

std::string FormatReport(const VerifyReport& report) {
  std::string out = "server key " + report.server_key + "\n";
  if (!report.key_expected) {
    out += "server key: FAILED: not the key the server is known by\n";
  }
  if (report.room.empty()) {
    out += "chain: whole, " + std::to_string(report.events) + " events\n";
  }
  for (const Problem& p : report.room) {
    out += "room: FAILED";
    AppendProblem(p, &out);
  }
  out += report.signature_good
             ? "signature: good\n"
             : "signature: FAILED: the head is not signed by the server key\n";
  for (const RunReport& run : report.runs) {
    out += "run " + std::to_string(run.run) + " (member " + run.member +
           "): " + VerdictText(run);
    // AppendProblem ends its line, so a not-protected run puts the replay count on its own
    // indented line; other verdicts append it, as in "run 1 (member m1): verified, 5 lines
    // replayed".
    switch (run.verdict) {
      case RunVerdict::kFailed:
        AppendProblem(run.problem, &out);
        break;
      case RunVerdict::kNotProtected:
        AppendProblem(run.problem, &out);
        out += "    " + Replayed(run) + "\n";
        break;
      default:
        out += ", " + Replayed(run) + "\n";
    }
  }
  // failed() is tested first, so a failing report never gets the not-protected message.
  if (report.failed()) {
    out += "verification FAILED\n";
  } else if (!report.ok()) {
    out +=
        "verification FAILED: a run is not protected (the server could "
        "have chosen its seed)\n";
  } else {
    out += "everything revealed verifies\n";
  }
  return out;
}

}  // namespace nuruka
