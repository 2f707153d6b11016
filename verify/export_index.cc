// Tested by verify_test.cc.
#include "verify/export_index.h"

#include <algorithm>

namespace nuruka {

const fair::ChainEvent* ExportIndex::Event(int64_t seq) const {
  auto it = by_seq.find(seq);
  return it == by_seq.end() ? nullptr : it->second;
}

ExportIndex IndexExport(const fair::Export& x) {
  ExportIndex index;
  for (const fair::ExportEvent& exported : x.events) {
    const fair::ChainEvent& e = exported.event;
    index.by_seq.emplace(e.seq, &e);
    if (e.kind == "run_start") {
      index.run_starts[e.run].push_back(e.seq);
    } else if (e.kind == "line") {
      index.lines[e.run].push_back(e.seq);
    } else if (e.kind == fair::kSeedReveal) {
      index.seed_reveals[e.run].push_back(e.seq);
    } else if (e.kind == fair::kSeedClient) {
      index.client_seeds[e.ref].push_back(&e);
      auto [first, added] =
          index.client_seed_first.emplace(e.client_seed, e.seq);
      if (!added && e.seq < first->second) first->second = e.seq;
    }
  }
  // In the order of their seqs, as the room saw them, even in an export
  // whose events stand out of order (the chain check says so).
  for (auto* by_run : {&index.run_starts, &index.lines, &index.seed_reveals}) {
    for (auto& [run, seqs] : *by_run) std::sort(seqs.begin(), seqs.end());
  }
  for (auto& [commit, answers] : index.client_seeds) {
    std::sort(answers.begin(), answers.end(),
              [](const fair::ChainEvent* a, const fair::ChainEvent* b) {
                return a->seq < b->seq;
              });
  }
  for (const fair::ExportRun& run : x.runs) {
    ++index.run_listings[run.id];
    for (const fair::ExportSeed& seed : run.seeds) {
      ++index.commit_claims[seed.commit_seq];
    }
  }
  return index;
}

}  // namespace nuruka
