#include "table/run_cache.h"

#include <optional>
#include <utility>

#include "table/member_run.h"

namespace nuruka {

RunCache::RunCache(TableStore* store, Clock* clock, std::size_t max_runs,
                   std::size_t max_files_bytes, Owner* owner)
    : store_(store),
      clock_(clock),
      max_runs_(max_runs),
      max_files_bytes_(max_files_bytes),
      owner_(owner) {}

RunCache::~RunCache() = default;

MemberRun* RunCache::Get(const std::string& member) {
  auto found = runs_.find(member);
  if (found != runs_.end()) {
    Used(member);
    return found->second.kept.run.get();
  }
  const std::optional<RunRow> row = store_->LatestRun(member);
  // A run without a seed was never committed to (or is from before fair
  // dice): it rolls no more, and the next line starts a new one.
  if (!row || row->ended || row->seeds.empty()) return nullptr;
  // The seed that keys it now: its last but a secret line's, or its first
  // if that one rolled a secret line only (the next public line takes a
  // new one).
  const SeedRow* own = &row->seeds.front();
  for (const SeedRow& seed : row->seeds) {
    if (!seed.one_line) own = &seed;
  }
  return Keep(member, std::make_unique<MemberRun>(*row, clock_), *own);
}

RunCache::Kept* RunCache::Find(const std::string& member) {
  auto found = runs_.find(member);
  return found == runs_.end() ? nullptr : &found->second.kept;
}

MemberRun* RunCache::Keep(const std::string& member,
                          std::unique_ptr<MemberRun> run,
                          const SeedRow& seed) {
  Drop(member);
  MemberRun* raw = run.get();
  by_use_.push_front(member);
  Entry& entry = runs_[member];
  entry.kept.run = std::move(run);
  entry.kept.seed = seed;
  entry.place = by_use_.begin();
  Used(member);
  owner_->RunKept(member);
  // The run just kept stays, whatever its size.
  while (runs_.size() > 1 &&
         (runs_.size() > max_runs_ || files_bytes_ > max_files_bytes_)) {
    const std::string idle = by_use_.back();
    Drop(idle);
    owner_->RunEvicted(idle);
  }
  return raw;
}

void RunCache::Used(const std::string& member) {
  Entry& entry = runs_.at(member);
  by_use_.splice(by_use_.begin(), by_use_, entry.place);
  files_bytes_ -= entry.files_bytes;
  entry.files_bytes = entry.kept.run->files_bytes();
  files_bytes_ += entry.files_bytes;
}

void RunCache::Drop(const std::string& member) {
  auto found = runs_.find(member);
  if (found == runs_.end()) return;
  files_bytes_ -= found->second.files_bytes;
  by_use_.erase(found->second.place);
  runs_.erase(found);
}

void RunCache::Clear() {
  runs_.clear();
  by_use_.clear();
  files_bytes_ = 0;
}

}  // namespace nuruka
