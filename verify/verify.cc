// Tested by verify_test.cc.
#include "verify/verify.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fair/chain.h"
#include "fair/fair.h"
#include "fair/keyed_run.h"
#include "fair/server_key.h"
#include "fair/shown_output.h"
#include "text/typed_line.h"
#include "verify/byte_difference.h"

namespace nuruka {
namespace {

using fair::ChainEvent;
using fair::Export;
using fair::ExportLine;
using fair::ExportRun;
using fair::ExportSeed;

// A problem of differing bytes: the stretch around the first difference of
// each, as text.
Problem Differ(int64_t seq, const std::string& what, std::string_view shown,
               std::string_view replayed, bool cp932) {
  const ByteDifference d = FindDifference(shown, replayed, cp932);
  Problem p;
  p.seq = seq;
  p.why = what + " differs at byte " + std::to_string(d.at) + " (" +
          std::to_string(shown.size()) + " bytes against " +
          std::to_string(replayed.size()) + ")";
  p.shown = d.first;
  p.replayed = d.second;
  return p;
}

Problem At(int64_t seq, std::string why) {
  Problem p;
  p.seq = seq;
  p.why = std::move(why);
  return p;
}

std::string Event(int64_t seq) { return "event " + std::to_string(seq); }

// The stamp that named a play log: the export says what the server named
// it, not the server's time zone.
std::string StampOf(const std::string& play_log) {
  constexpr std::string_view kSuffix = ".txt";
  if (play_log.size() >= kSuffix.size() &&
      play_log.compare(play_log.size() - kSuffix.size(), kSuffix.size(),
                       kSuffix) == 0) {
    return play_log.substr(0, play_log.size() - kSuffix.size());
  }
  return play_log;
}

// The chain: the first event out of place or whose hashes do not hold.
void CheckChain(const Export& x, VerifyReport* report) {
  fair::Bytes32 prev = fair::kChainStart;
  for (std::size_t i = 0; i < x.events.size(); ++i) {
    const fair::ExportEvent& e = x.events[i];
    const auto expected = static_cast<int64_t>(i + 1);
    if (e.event.seq != expected) {
      report->room.push_back(At(
          expected, "expected " + Event(expected) + " here, found " +
                        Event(e.event.seq) + ": an event is missing or moved"));
      return;
    }
    if (e.prev != prev) {
      report->room.push_back(
          At(expected, "its prev is not the hash of the event before it"));
      return;
    }
    const fair::Bytes32 hash = fair::ChainHash(prev, e.event);
    if (e.hash != hash) {
      report->room.push_back(
          At(expected,
             "its hash is not that of its content: changed after "
             "it was sent"));
      return;
    }
    prev = hash;
  }
  const auto last = static_cast<int64_t>(x.events.size());
  if (x.head_seq != last || x.head_hash != prev) {
    report->room.push_back(
        At(x.head_seq,
           "the signed head is not the last event's (" + Event(last) + ")"));
  }
}

// The events by seq, as the export holds them (the first of a seq).
std::map<int64_t, const ChainEvent*> BySeq(const Export& x) {
  std::map<int64_t, const ChainEvent*> by_seq;
  for (const fair::ExportEvent& e : x.events) {
    by_seq.emplace(e.event.seq, &e.event);
  }
  return by_seq;
}

class RunCheck {
 public:
  RunCheck(const Export& x, const std::map<int64_t, const ChainEvent*>& events,
           const ExportRun& run, RunReport* report)
      : x_(x), events_(events), run_(run), report_(report) {}

  void Check() {
    report_->run = run_.id;
    report_->member = run_.member;
    std::size_t revealed = 0;  // seeds revealed, counted from the first
    if (!CheckSeeds(&revealed)) return;
    if (revealed > 0 && !Replay(revealed)) return;
    report_->verdict = revealed == run_.seeds.size() ? RunVerdict::kVerified
                                                     : RunVerdict::kNotRevealed;
  }

 private:
  bool Fail(Problem problem) {
    report_->verdict = RunVerdict::kFailed;
    report_->problem = std::move(problem);
    return false;
  }

  const ChainEvent* EventAt(int64_t seq) const {
    auto it = events_.find(seq);
    return it == events_.end() ? nullptr : it->second;
  }

  // The end of the lines keyed by seed k (an index into run_.lines).
  std::size_t EndOfSeed(std::size_t k) const {
    const std::size_t end = k + 1 < run_.seeds.size()
                                ? run_.seeds[k + 1].from_line
                                : run_.lines.size();
    return std::min(end, run_.lines.size());
  }
  // The seq of the first and the last line keyed by seed k, or 0 if it
  // keys none.
  int64_t FirstLineSeq(std::size_t k) const {
    const std::size_t from = run_.seeds[k].from_line;
    return from < EndOfSeed(k) ? run_.lines[from].seq : 0;
  }
  int64_t LastLineSeq(std::size_t k) const {
    const std::size_t from = run_.seeds[k].from_line;
    return from < EndOfSeed(k) ? run_.lines[EndOfSeed(k) - 1].seq : 0;
  }

  // Commitments made before their seeds rolled; revealed seeds that match
  // them.  *revealed: how many seeds from the first are revealed.
  bool CheckSeeds(std::size_t* revealed) {
    if (run_.seeds.empty() || run_.seeds[0].from_line != 0) {
      return Fail(At(0, "the run's first seed does not key its first line"));
    }
    bool all_so_far = true;
    for (std::size_t k = 0; k < run_.seeds.size(); ++k) {
      const ExportSeed& seed = run_.seeds[k];
      if (k > 0 && (seed.from_line < run_.seeds[k - 1].from_line ||
                    seed.from_line > run_.lines.size())) {
        return Fail(At(0, "the run's seeds are not in the order of its lines"));
      }
      // Committed for this run, or ahead as the member's next seed (run 0).
      const ChainEvent* commit = EventAt(seed.commit_seq);
      if (commit == nullptr || commit->kind != fair::kSeedCommit ||
          (commit->run != run_.id && commit->run != 0) ||
          commit->member != run_.member ||
          commit->commitment != seed.commitment ||
          commit->client_seed != seed.client_seed) {
        return Fail(
            At(seed.commit_seq, "is not the commitment to the run's seed " +
                                    std::to_string(k + 1)));
      }
      const int64_t first = FirstLineSeq(k);
      if (first != 0 && first < seed.commit_seq) {
        return Fail(At(first, "rolled before its seed was committed (" +
                                  Event(seed.commit_seq) + ")"));
      }
      if (seed.reveal_seq == 0) {
        all_so_far = false;
        continue;
      }
      const ChainEvent* reveal = EventAt(seed.reveal_seq);
      if (reveal == nullptr || reveal->kind != fair::kSeedReveal ||
          reveal->run != run_.id || reveal->server_seed != seed.server_seed) {
        return Fail(At(seed.reveal_seq, "is not the reveal of the run's seed " +
                                            std::to_string(k + 1)));
      }
      fair::ServerSeed server_seed;
      if (!fair::FromHex(seed.server_seed, &server_seed) ||
          fair::Commitment(server_seed) != seed.commitment) {
        return Fail(At(seed.reveal_seq,
                       "the revealed server seed does not match its "
                       "commitment (" +
                           Event(seed.commit_seq) + ")"));
      }
      // A seed made public while it still rolled let anyone foresee the
      // faces that followed.
      if (seed.reveal_seq < LastLineSeq(k)) {
        return Fail(
            At(seed.reveal_seq, "revealed the seed before its last roll (" +
                                    Event(LastLineSeq(k)) + ")"));
      }
      if (all_so_far) *revealed = k + 1;
    }
    return true;
  }

  fair::Key KeyOf(std::size_t k) const {
    fair::ServerSeed server_seed;
    fair::FromHex(run_.seeds[k].server_seed, &server_seed);
    return fair::KeyFromSeeds(server_seed, run_.seeds[k].client_seed);
  }

  // Runs the lines of the first `revealed` seeds again, as the server ran
  // them (fair/keyed_run.h).  CheckSeeds has seen that their from_lines
  // do not decrease.
  bool Replay(std::size_t revealed) {
    std::vector<fair::KeyedRun::Seed> seeds;
    for (std::size_t k = 0; k < revealed; ++k) {
      seeds.push_back({KeyOf(k), run_.seeds[k].from_line});
    }
    fair::KeyedRun::Step start;
    fair::KeyedRun replay(run_.start_time, StampOf(run_.play_log),
                          run_.files_at_start, seeds, &start);
    if (start.output != run_.start_output) {
      return Fail(Differ(run_.seeds[0].commit_seq, "the run's start",
                         run_.start_output, start.output, true));
    }
    const std::size_t end = revealed < run_.seeds.size()
                                ? run_.seeds[revealed].from_line
                                : run_.lines.size();
    std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
    for (std::size_t i = 0; i < end; ++i) {
      const ExportLine& line = run_.lines[i];
      const ChainEvent* event = EventAt(line.seq);
      if (event == nullptr || event->kind != "line" ||
          event->member != run_.member) {
        return Fail(
            At(line.seq, "is not the run's line " + std::to_string(i + 1)));
      }
      std::string typed;
      std::string why;
      if (encoder == nullptr || !encoder->Encode(event->line, &typed, &why) ||
          typed + "\n" != line.line) {
        return Fail(Differ(line.seq, "the line shown", event->line,
                           Cp932ToUtf8(line.line), false));
      }
      const std::string output = replay.Feed(line.line).output;
      if (output != line.output) {
        return Fail(Differ(line.seq, "the output", line.output, output, true));
      }
      bool cut = false;
      const std::string shown = fair::ShownOutput(
          output, static_cast<std::size_t>(x_.output_cap), &cut);
      if (event->output != shown) {
        return Fail(
            Differ(line.seq, "the output shown", event->output, shown, false));
      }
      if (event->output_cut != cut) {
        return Fail(At(line.seq, cut ? "the output shown is cut but not "
                                       "marked so (output_cut)"
                                     : "the output shown is marked cut "
                                       "(output_cut) but is whole"));
      }
      ++report_->lines_checked;
    }
    return true;
  }

  const Export& x_;
  const std::map<int64_t, const ChainEvent*>& events_;
  const ExportRun& run_;
  RunReport* report_;
};

// Line events that no run's lines account for (a roll shown that the
// verifier could not replay), and reveals of secret lines that show other
// than the line they reveal.  The first of either.
void CheckEvents(const Export& x,
                 const std::map<int64_t, const ChainEvent*>& events,
                 VerifyReport* report) {
  std::set<int64_t> fed;
  for (const ExportRun& run : x.runs) {
    for (const ExportLine& line : run.lines) fed.insert(line.seq);
  }
  for (const fair::ExportEvent& exported : x.events) {
    const ChainEvent& e = exported.event;
    if (e.kind == "line" && fed.count(e.seq) == 0) {
      report->room.push_back(
          At(e.seq, "a line event that belongs to no run's lines"));
      return;
    }
    if (e.kind != "reveal") continue;
    auto secret = events.find(e.ref);
    if (secret == events.end() || secret->second->kind != "line" ||
        secret->second->member != e.member || secret->second->line != e.line ||
        secret->second->output != e.output ||
        secret->second->output_cut != e.output_cut) {
      report->room.push_back(At(
          e.seq, "does not show the line it reveals (" + Event(e.ref) + ")"));
      return;
    }
  }
}

const char* VerdictText(const RunReport& run) {
  switch (run.verdict) {
    case RunVerdict::kVerified:
      return "verified";
    case RunVerdict::kNotRevealed:
      return "not yet revealed";
    case RunVerdict::kFailed:
      return "FAILED";
  }
  return "";
}

void AppendProblem(const Problem& p, std::string* out) {
  if (p.seq != 0) {
    *out += " at " + Event(p.seq);
  }
  *out += ": " + p.why + "\n";
  if (!p.shown.empty() || !p.replayed.empty()) {
    *out += "    export: " + p.shown + "\n";
    *out += "    check:  " + p.replayed + "\n";
  }
}

}  // namespace

bool VerifyReport::ok() const {
  if (!room.empty() || !signature_good || !key_expected) return false;
  for (const RunReport& run : runs) {
    if (run.verdict == RunVerdict::kFailed) return false;
  }
  return true;
}

VerifyReport Verify(const Export& x, const fair::Bytes32* expected_key) {
  VerifyReport report;
  report.server_key = fair::Hex(x.server_key);
  report.events = x.events.size();
  const std::map<int64_t, const ChainEvent*> events = BySeq(x);
  CheckChain(x, &report);
  CheckEvents(x, events, &report);
  report.signature_good = fair::VerifySignature(
      x.server_key, fair::HeadMessage(x.room, x.room_name, x.head_seq, x.head_hash),
      x.head_signature);
  report.key_expected =
      expected_key == nullptr || *expected_key == x.server_key;
  for (const ExportRun& run : x.runs) {
    report.runs.emplace_back();
    RunCheck(x, events, run, &report.runs.back()).Check();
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
    out += "chain: FAILED";
    AppendProblem(p, &out);
  }
  out += report.signature_good
             ? "signature: good\n"
             : "signature: FAILED: the head is not signed by the server key\n";
  for (const RunReport& run : report.runs) {
    out += "run " + std::to_string(run.run) + " (member " + run.member +
           "): " + VerdictText(run);
    if (run.verdict == RunVerdict::kFailed) {
      AppendProblem(run.problem, &out);
    } else {
      out += ", " + std::to_string(run.lines_checked) + " lines replayed\n";
    }
  }
  out +=
      report.ok() ? "everything revealed verifies\n" : "verification FAILED\n";
  return out;
}

}  // namespace nuruka
