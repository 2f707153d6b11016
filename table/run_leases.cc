#include "table/run_leases.h"

#include <chrono>
#include <iterator>

namespace nuruka {

int64_t SteadyLeaseClock::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RunLeases::Share(const std::string& process, int64_t lease_ms,
                      LeaseClock* clock) {
  process_ = process;
  lease_ms_ = lease_ms;
  clock_ = clock != nullptr ? clock : &steady_;
}

RunLeases::Hold RunLeases::Take(const std::string& room,
                                const std::string& member, bool force) {
  const int64_t now = clock_->Milliseconds();
  auto held = held_.find(member);
  // Renewed in time, the lease is still this process's (and were it not,
  // the store would refuse what the run writes).
  if (held != held_.end() && held->second.fresh_until > now) {
    return Hold::kFresh;
  }
  auto yielded = yielded_until_.find(member);
  if (yielded != yielded_until_.end()) {
    if (yielded->second > now && !force) return Hold::kYielded;
    yielded_until_.erase(yielded);
  }
  RunLease lease;
  switch (store_->TakeLease(room, member, process_, lease_ms_, force,
                            &lease)) {
    case TableStore::LeaseTake::kBusy:
      // Its holder has been asked to let it go; the caller tries again.
      if (held != held_.end()) held_.erase(held);
      return Hold::kBusy;
    case TableStore::LeaseTake::kFailed:
      return Hold::kFailed;
    case TableStore::LeaseTake::kHeld:
    case TableStore::LeaseTake::kTaken:
      break;
  }
  // Another process may have run it since the lease held here was lost.
  const bool same = held != held_.end() && held->second.lease == lease;
  held_[member] = Held{lease, now + lease_ms_ / 2};
  return same ? Hold::kRenewed : Hold::kTaken;
}

const RunLease* RunLeases::Find(const std::string& member) const {
  auto held = held_.find(member);
  return held == held_.end() ? nullptr : &held->second.lease;
}

bool RunLeases::Release(const std::string& member) {
  auto held = held_.find(member);
  if (held == held_.end()) return false;
  held_.erase(held);
  store_->ReleaseLease(member, process_);
  return true;
}

bool RunLeases::Yield(const std::string& member) {
  if (!Release(member)) return false;
  // The process that asked gets its turn: a member playing on two
  // processes at once would otherwise see the one that let go take the
  // run straight back with its next line.
  const int64_t now = clock_->Milliseconds();
  if (yielded_until_.size() >= 1024) {
    for (auto it = yielded_until_.begin(); it != yielded_until_.end();) {
      it = it->second <= now ? yielded_until_.erase(it) : std::next(it);
    }
  }
  yielded_until_[member] = now + lease_ms_ / 10;
  return true;
}

void RunLeases::Renew() {
  if (process_.empty() || held_.empty()) return;
  const int64_t now = clock_->Milliseconds();
  if (!store_->RenewLeases(process_, lease_ms_)) return;
  // A lease this process lost meanwhile is not renewed by the store; the
  // run's next write finds that out.
  for (auto& [member, held] : held_) held.fresh_until = now + lease_ms_ / 2;
}

}  // namespace nuruka
