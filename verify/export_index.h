// The events of an export looked up as the verifier's checks need them:
// by seq, by the run they name, and the client seeds by the commitment
// they answer.  Built once per export; every list is in the order of the
// seqs (a chain out of order is the chain check's to report, and the
// other checks go by seq).  Pointers into the export: it must outlive the
// index.
#ifndef NURUKA_VERIFY_EXPORT_INDEX_H_
#define NURUKA_VERIFY_EXPORT_INDEX_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fair/chain.h"
#include "fair/export.h"

namespace nuruka {

struct ExportIndex {
  // The event of each seq (the first, if two claim one).
  std::map<int64_t, const fair::ChainEvent*> by_seq;
  // How many times each run id is listed in the export's runs.
  std::map<int64_t, int> run_listings;
  // Per run id named by events: its run_start, line and seed_reveal
  // events' seqs.
  std::map<int64_t, std::vector<int64_t>> run_starts;
  std::map<int64_t, std::vector<int64_t>> lines;
  std::map<int64_t, std::vector<int64_t>> seed_reveals;
  // Per seed_commit seq: the seed_client events whose ref is it.
  std::map<int64_t, std::vector<const fair::ChainEvent*>> client_seeds;
  // Per client seed, the first seed_client event that gave it.
  std::map<std::string, int64_t> client_seed_first;
  // Per seed_commit seq: how many seeds of the export's runs claim it.
  std::map<int64_t, int> commit_claims;

  // The event at `seq`, or null.
  const fair::ChainEvent* Event(int64_t seq) const;
};

ExportIndex IndexExport(const fair::Export& export_data);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_EXPORT_INDEX_H_
