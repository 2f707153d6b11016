// The C function through which the page's verifier worker
// (front/web/page/verify_worker.js) checks a room's export: the very
// Verify and FormatReport of nuruka-verify (verify/verify.h), so that
// the page and the command agree by construction.
//
//   nuruka_verify(json, size, key_hex)
//       checks the export `json` (`size` bytes, UTF-8), against the server
//       key `key_hex` if it is not empty, and returns the report as JSON
//       (valid until the next call):
//         status     0, 1 or 2: nuruka-verify's exit status for the same
//                    file and key
//         failed     for status 1, whether anything failed (else only runs
//                    are not protected)
//         error      for status 2, why (the file is no export of this
//                    version, or the key is not 64 hex digits)
//         text       FormatReport's text, what nuruka-verify prints
//         server_key, events, signature_good, key_expected
//         room       the chain's problems: [{seq, why, shown, replayed}]
//         runs       [{run, member, verdict ("verified", "not_revealed",
//                    "not_protected", "failed"), lines_checked, problem
//                    (for "failed" and "not_protected")}]
#include <emscripten.h>

#include <boost/json.hpp>
#include <string>
#include <string_view>

#include "fair/export.h"
#include "fair/fair.h"
#include "verify/verify.h"

namespace nuruka {
namespace {

namespace json = boost::json;

json::object ProblemJson(const Problem& p) {
  json::object o;
  o["seq"] = p.seq;
  o["why"] = p.why;
  o["shown"] = p.shown;
  o["replayed"] = p.replayed;
  return o;
}

const char* VerdictName(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::kVerified:
      return "verified";
    case RunVerdict::kNotRevealed:
      return "not_revealed";
    case RunVerdict::kNotProtected:
      return "not_protected";
    case RunVerdict::kFailed:
      return "failed";
  }
  return "";
}

json::object ReportJson(const VerifyReport& report) {
  json::object o;
  o["status"] = report.ok() ? 0 : 1;
  o["failed"] = report.failed();
  o["text"] = FormatReport(report);
  o["server_key"] = report.server_key;
  o["events"] = report.events;
  o["signature_good"] = report.signature_good;
  o["key_expected"] = report.key_expected;
  json::array room;
  for (const Problem& p : report.room) room.push_back(ProblemJson(p));
  o["room"] = std::move(room);
  json::array runs;
  for (const RunReport& run : report.runs) {
    json::object r;
    r["run"] = run.run;
    r["member"] = run.member;
    r["verdict"] = VerdictName(run.verdict);
    r["lines_checked"] = run.lines_checked;
    if (run.verdict == RunVerdict::kFailed ||
        run.verdict == RunVerdict::kNotProtected) {
      r["problem"] = ProblemJson(run.problem);
    }
    runs.push_back(std::move(r));
  }
  o["runs"] = std::move(runs);
  return o;
}

json::object Refused(std::string why) {
  json::object o;
  o["status"] = 2;
  o["error"] = std::move(why);
  return o;
}

std::string& Result() {
  static std::string result;
  return result;
}

}  // namespace
}  // namespace nuruka

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nuruka_verify(const char* text, int size,
                                               const char* key_hex) {
  using nuruka::Refused;
  namespace fair = nuruka::fair;
  fair::Bytes32 key;
  const std::string_view hex(key_hex);
  boost::json::object out;
  fair::Export x;
  std::string why;
  if (!hex.empty() && !fair::FromHex(hex, &key)) {
    out = Refused("the server key is not 64 hex digits");
  } else if (size < 0 ||
             !fair::ParseExport(
                 std::string_view(text, static_cast<std::size_t>(size)), &x,
                 &why)) {
    out = Refused(why);
  } else {
    out = nuruka::ReportJson(nuruka::Verify(x, hex.empty() ? nullptr : &key));
  }
  nuruka::Result() = boost::json::serialize(out);
  return nuruka::Result().c_str();
}

}  // extern "C"
