// Tested by verify_test.cc (testing/tampered_exports.h has the cases).
#include "verify/run_checks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fair/chain.h"
#include "fair/fair.h"
#include "verify/problems.h"
#include "verify/replay.h"

namespace nuruka {
namespace {

using fair::ChainEvent;
using fair::ExportRun;
using fair::ExportSeed;

std::string SeedName(std::size_t k) {
  return "the run's seed " + std::to_string(k + 1);
}

class RunCheck {
 public:
  RunCheck(const fair::Export& x, const ExportIndex& index,
           const ExportRun& run)
      : x_(x), index_(index), run_(run) {
    report_.run = run.id;
    report_.member = run.member;
  }

  RunReport Check() {
    if (CheckListed() && CheckStart() && CheckLines() && CheckSeedOrder() &&
        CheckCommitments() && CheckKeying() && CheckReveals() &&
        CheckHiddenReveals()) {
      CheckProtection();
      ReplayKnown();
    }
    return std::move(report_);
  }

 private:
  bool Fail(Problem problem) {
    report_.verdict = RunVerdict::kFailed;
    report_.problem = std::move(problem);
    return false;
  }

  int64_t StartSeq() const { return index_.run_starts.at(run_.id).front(); }

  bool CheckListed() {
    if (index_.run_listings.at(run_.id) > 1) {
      return Fail(At(0, "the export lists run " + std::to_string(run_.id) +
                            " more than once"));
    }
    return true;
  }

  // The run_start event holds what the run's replay starts from, so that
  // none of it can be changed after the room saw the run start.
  bool CheckStart() {
    auto starts = index_.run_starts.find(run_.id);
    if (starts == index_.run_starts.end()) {
      return Fail(At(0, "no run_start event starts the run"));
    }
    if (starts->second.size() > 1) {
      return Fail(At(starts->second[1], "a second run_start event of the run"));
    }
    const ChainEvent& start = *index_.Event(starts->second[0]);
    if (start.member != run_.member) {
      return Fail(At(start.seq, "a run_start of member " + start.member +
                                    ", not the run's"));
    }
    if (start.time != run_.start_time) {
      return Fail(At(start.seq, "the run's start time (" +
                                    std::to_string(run_.start_time) +
                                    ") is not the one its run_start holds (" +
                                    std::to_string(start.time) + ")"));
    }
    if (start.text != run_.play_log) {
      return Fail(
          At(start.seq, "the run's play log \"" + run_.play_log +
                            "\" is not the one its run_start names (\"" +
                            start.text + "\")"));
    }
    if (start.files != fair::FilesDigest(run_.files_at_start)) {
      return Fail(At(start.seq,
                     "the run's files at start are not those its run_start "
                     "holds the digest of"));
    }
    return true;
  }

  // The run's lines are what is replayed: a line left out, listed twice
  // or claimed by another run would go unchecked or be checked twice.
  bool CheckLines() {
    static const std::vector<int64_t> kNone;
    auto found = index_.lines.find(run_.id);
    const std::vector<int64_t>& events =
        found == index_.lines.end() ? kNone : found->second;
    for (int64_t seq : events) {
      if (index_.Event(seq)->member != run_.member) {
        const std::string& member = index_.Event(seq)->member;
        return Fail(At(
            seq, "a line of the run by member " + member + ", not the run's"));
      }
    }
    const std::set<int64_t> of_run(events.begin(), events.end());
    const std::size_t n = std::max(events.size(), run_.lines.size());
    for (std::size_t i = 0; i < n; ++i) {
      const int64_t listed = i < run_.lines.size() ? run_.lines[i].seq : 0;
      const int64_t event = i < events.size() ? events[i] : 0;
      if (listed == event) continue;
      if (listed == 0) {
        return Fail(At(event, "a line of the run that its lines leave out"));
      }
      if (of_run.count(listed) == 0) {
        return Fail(At(listed, "listed as the run's line " +
                                   std::to_string(i + 1) +
                                   ", but no line event of the run"));
      }
      return Fail(At(listed,
                     "listed out of order or more than once in the run's "
                     "lines"));
    }
    return true;
  }

  // Works out which seed keys each line (keying_) and where each seed is
  // first and last used (first_use_, last_line_): the run's stream from each
  // run seed's from_line on, a seed of one line for its line alone.
  bool CheckSeedOrder() {
    const std::vector<ExportSeed>& seeds = run_.seeds;
    if (seeds.empty() || seeds[0].from_line != 0) {
      return Fail(At(0, "the run's first seed does not key its first line"));
    }
    // A run whose first line is secret starts on that line's seed of one
    // line; its first public line takes the next seed.
    std::map<std::size_t, std::size_t> one_line;  // line to seed
    if (seeds[0].one_line) one_line.emplace(0, 0);
    for (std::size_t k = 1; k < seeds.size(); ++k) {
      const ExportSeed& s = seeds[k];
      const std::size_t past =
          s.one_line ? run_.lines.size() : run_.lines.size() + 1;
      if (s.from_line < seeds[k - 1].from_line || s.from_line >= past) {
        return Fail(At(0, "the run's seeds are not in the order of its lines"));
      }
      if (s.one_line && !one_line.emplace(s.from_line, k).second) {
        return Fail(At(run_.lines[s.from_line].seq,
                       "the run gives this line two seeds of its own"));
      }
    }
    std::vector<std::size_t> stream_seeds;  // of the run's stream, in order
    for (std::size_t k = 0; k < seeds.size(); ++k) {
      if (!seeds[k].one_line) stream_seeds.push_back(k);
    }
    keying_.resize(run_.lines.size());
    first_use_.assign(seeds.size(), 0);
    last_line_.assign(seeds.size(), 0);
    first_use_[0] = StartSeq();
    std::size_t stream = 0;  // an index into stream_seeds
    for (std::size_t i = 0; i < run_.lines.size(); ++i) {
      while (stream + 1 < stream_seeds.size() &&
             seeds[stream_seeds[stream + 1]].from_line <= i) {
        ++stream;
      }
      auto own = one_line.find(i);
      if (own != one_line.end()) {
        keying_[i] = own->second;
      } else if (!stream_seeds.empty() &&
                 seeds[stream_seeds[stream]].from_line <= i) {
        keying_[i] = stream_seeds[stream];
      } else {
        return Fail(At(run_.lines[i].seq, "no seed of the run keys this line"));
      }
      if (first_use_[keying_[i]] == 0) {
        first_use_[keying_[i]] = run_.lines[i].seq;
      }
      last_line_[keying_[i]] = run_.lines[i].seq;
    }
    return true;
  }

  // A seed committed by the run's member before anything was keyed by it.
  bool CheckCommitments() {
    for (std::size_t k = 0; k < run_.seeds.size(); ++k) {
      const ExportSeed& seed = run_.seeds[k];
      const ChainEvent* commit = index_.Event(seed.commit_seq);
      if (commit == nullptr || commit->kind != fair::kSeedCommit ||
          commit->member != run_.member ||
          commit->commitment != seed.commitment) {
        return Fail(
            At(seed.commit_seq, "is not the commitment to " + SeedName(k)));
      }
      if (index_.commit_claims.at(seed.commit_seq) > 1) {
        return Fail(
            At(seed.commit_seq, "a commitment that more than one seed claims"));
      }
      if (first_use_[k] != 0 && first_use_[k] < seed.commit_seq) {
        return Fail(At(first_use_[k], "keyed by " + SeedName(k) +
                                          " before it was committed (" +
                                          EventName(seed.commit_seq) + ")"));
      }
    }
    return true;
  }

  // Each event keyed by a seed says which: the chain fixes what the run's
  // seeds may claim.
  bool CheckKeying() {
    const ExportSeed& first = run_.seeds[0];
    const ChainEvent& start = *index_.Event(StartSeq());
    if (start.commitment != first.commitment ||
        start.client_seed != first.client_seed) {
      return Fail(At(start.seq, "its seed is not " + SeedName(0)));
    }
    for (std::size_t i = 0; i < run_.lines.size(); ++i) {
      const ExportSeed& seed = run_.seeds[keying_[i]];
      const ChainEvent& line = *index_.Event(run_.lines[i].seq);
      if (line.commitment != seed.commitment ||
          line.client_seed != seed.client_seed) {
        return Fail(At(line.seq, "its seed is not " + SeedName(keying_[i]) +
                                     ", which the run's seeds say keyed it"));
      }
    }
    return true;
  }

  bool CheckReveals() {
    for (std::size_t k = 0; k < run_.seeds.size(); ++k) {
      const ExportSeed& seed = run_.seeds[k];
      if (seed.reveal_seq != 0) {
        const ChainEvent* reveal = index_.Event(seed.reveal_seq);
        if (reveal == nullptr || reveal->kind != fair::kSeedReveal ||
            reveal->run != run_.id || reveal->member != run_.member ||
            reveal->commitment != seed.commitment ||
            reveal->server_seed != seed.server_seed) {
          return Fail(
              At(seed.reveal_seq, "is not the reveal of " + SeedName(k)));
        }
        // A seed made public while it still rolls lets anyone foresee the
        // faces that follow.
        const int64_t last = last_line_[k];
        if (seed.reveal_seq < last) {
          return Fail(
              At(seed.reveal_seq, "revealed the seed before its last roll (" +
                                      EventName(last) + ")"));
        }
      }
      if (seed.server_seed.empty()) continue;
      const int64_t at =
          seed.reveal_seq != 0 ? seed.reveal_seq : seed.commit_seq;
      fair::ServerSeed server_seed;
      if (!fair::FromHex(seed.server_seed, &server_seed) ||
          fair::Commitment(server_seed) != seed.commitment) {
        return Fail(At(at, "the server seed of " + SeedName(k) +
                               " does not match its commitment (" +
                               EventName(seed.commit_seq) + ")"));
      }
      // Only a secret line's seed, which rolls no more once its line has
      // rolled, is in the game master's export before its reveal.
      if (seed.reveal_seq == 0 && !seed.one_line) {
        return Fail(At(at, "the server seed of " + SeedName(k) +
                               ", a seed of the run's stream, is given "
                               "without a seed_reveal event"));
      }
    }
    return true;
  }

  // A seed shown as not yet revealed (or revealed elsewhere) while the
  // room saw its reveal would keep its lines from being replayed.
  bool CheckHiddenReveals() {
    auto found = index_.seed_reveals.find(run_.id);
    if (found == index_.seed_reveals.end()) return true;
    // Per commitment, the run's seeds that claim it.
    std::map<std::string, std::vector<std::size_t>> of_commitment;
    for (std::size_t k = 0; k < run_.seeds.size(); ++k) {
      of_commitment[run_.seeds[k].commitment].push_back(k);
    }
    for (int64_t seq : found->second) {
      std::optional<std::size_t> of;
      auto seeds = of_commitment.find(index_.Event(seq)->commitment);
      if (seeds != of_commitment.end()) {
        of = seeds->second.front();
        for (std::size_t k : seeds->second) {
          if (run_.seeds[k].reveal_seq == seq) of = k;
        }
      }
      if (!of) return Fail(At(seq, "reveals a seed that is none of the run's"));
      const int64_t shown = run_.seeds[*of].reveal_seq;
      if (shown != seq) {
        return Fail(At(
            seq, "reveals " + SeedName(*of) + ", which the export shows as " +
                     (shown == 0 ? std::string("not yet revealed")
                                 : "revealed at " + EventName(shown))));
      }
    }
    return true;
  }

  // A seed is protected when its client seed was given after its
  // commitment: the server, bound by the commitment, could not choose the
  // server seed to suit a client seed it did not know.  The client seed
  // that counts is the last one the member gave before the seed's first
  // use; one given already before the commitment (a client that sends the
  // same every time) the server knew.  Seeds that keyed nothing rolled
  // nothing, and need none.
  void CheckProtection() {
    for (std::size_t k = 0; k < run_.seeds.size(); ++k) {
      if (first_use_[k] == 0) continue;
      const ExportSeed& seed = run_.seeds[k];
      const ChainEvent* given = nullptr;
      auto answers = index_.client_seeds.find(seed.commit_seq);
      if (answers != index_.client_seeds.end()) {
        for (const ChainEvent* e : answers->second) {
          if (e->member == run_.member && e->seq > seed.commit_seq &&
              e->seq < first_use_[k] &&
              (given == nullptr || e->seq > given->seq)) {
            given = e;
          }
        }
      }
      std::string why;
      if (given == nullptr) {
        why = SeedName(k) + " has no client seed given after its commitment (" +
              EventName(seed.commit_seq) +
              "): the server could have chosen it knowing the client seed";
      } else if (given->client_seed != seed.client_seed) {
        why = SeedName(k) +
              " is keyed with another client seed than the one "
              "given after its commitment (" +
              EventName(given->seq) + ")";
      } else if (const int64_t first =
                     index_.client_seed_first.at(given->client_seed);
                 first < seed.commit_seq) {
        why = SeedName(k) +
              " is keyed with a client seed given before its "
              "commitment (" +
              EventName(first) +
              "): the server could have chosen it knowing the client seed";
      } else if (given->seq != seed.client_seq) {
        why = "the export names " + EventName(seed.client_seq) +
              " as the client seed of " + SeedName(k) +
              ", not the last one given after its commitment (" +
              EventName(given->seq) + ")";
      } else {
        continue;
      }
      report_.verdict = RunVerdict::kNotProtected;
      report_.problem = At(first_use_[k], std::move(why));
      return;
    }
  }

  // Replays the run as far as its seeds are known: up to the first line
  // whose seed is still secret.
  void ReplayKnown() {
    auto known = [&](std::size_t k) {
      return !run_.seeds[k].server_seed.empty();
    };
    const bool protected_run = report_.verdict != RunVerdict::kNotProtected;
    std::size_t end = 0;
    if (known(0)) {
      while (end < run_.lines.size() && known(keying_[end])) ++end;
      std::set<std::size_t> keying = {0};
      keying.insert(keying_.begin(), keying_.begin() + end);
      std::optional<Problem> problem =
          Replay(x_, index_, run_, {keying.begin(), keying.end()}, end,
                 &report_.lines_checked);
      if (problem) {
        Fail(std::move(*problem));
        return;
      }
    }
    if (!protected_run) return;
    report_.verdict = known(0) && end == run_.lines.size()
                          ? RunVerdict::kVerified
                          : RunVerdict::kNotRevealed;
  }

  const fair::Export& x_;
  const ExportIndex& index_;
  const ExportRun& run_;
  RunReport report_;
  std::vector<std::size_t> keying_;  // per line, the seed that keyed it
  std::vector<int64_t> first_use_;   // per seed, its first use's seq or 0
  std::vector<int64_t> last_line_;   // per seed, its last line's seq or 0
};

}  // namespace

RunReport CheckRun(const fair::Export& x, const ExportIndex& index,
                   const ExportRun& run) {
  return RunCheck(x, index, run).Check();
}

}  // namespace nuruka
