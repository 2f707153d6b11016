// RunLeases: which members' runs this process may run, when several
// processes share the store (RoomService::ShareStore).  A member's run is
// run in one process at a time, the holder of its lease in the store
// (TableStore::TakeLease); what the run writes goes under that lease, so
// that the store refuses it once another process has taken the lease.
// Kept here: the leases held, and until when each needs no renewing before
// use; and the runs let go to another process a moment ago, not to be
// taken straight back.
//
// Tested through the rooms: shared_store_export_test.cc,
// server_failover_test.cc.
#ifndef NURUKA_TABLE_RUN_LEASES_H_
#define NURUKA_TABLE_RUN_LEASES_H_

#include <cstdint>
#include <map>
#include <string>

#include "table/store/store.h"

namespace nuruka {

// A steady clock in milliseconds: when a lease needs renewing, and when a
// run let go may be taken back.  Tests move one of their own.
class LeaseClock {
 public:
  virtual ~LeaseClock() = default;
  virtual int64_t Milliseconds() = 0;
};

// std::chrono::steady_clock's.
class SteadyLeaseClock : public LeaseClock {
 public:
  int64_t Milliseconds() override;
};

class RunLeases {
 public:
  // `store` must outlive the leases.  Not shared until Share.
  explicit RunLeases(TableStore* store) : store_(store) {}

  // Shares the store as `process`, a name no other process has; leases
  // last `lease_ms`.  `clock` (null: the steady clock) must outlive the
  // leases.
  void Share(const std::string& process, int64_t lease_ms, LeaseClock* clock);
  bool shared() const { return !process_.empty(); }

  // What Take did.
  enum class Hold {
    kFresh,    // held, and renewed lately: nothing to do
    kRenewed,  // held still, renewed now
    kTaken,    // held anew: what is kept here of the run and of the
               // member's seeds may be stale
    kBusy,     // another process holds it, and has been asked to let it go
    kYielded,  // let go to another process a moment ago (Yield); not held
    kFailed,   // the store failed
  };
  // Takes or renews the lease of `member`'s run, in `room`; `force` takes
  // it even from a live holder (the run is ending), or back at once.
  Hold Take(const std::string& room, const std::string& member, bool force);

  // The lease the member's run writes under; null if none is held here.
  const RunLease* Find(const std::string& member) const;
  // Forgets the member's lease, as lost (a write under it was refused) or
  // never committed (a failed batch), without a word to the store.
  void Forget(const std::string& member) { held_.erase(member); }
  // Lets the member's lease go in the store (its run is dropped from
  // memory); false if none was held.
  bool Release(const std::string& member);
  // Lets it go because another process asked for it, and does not take it
  // back for lease_ms / 10 unless forced; false if none was held.
  bool Yield(const std::string& member);
  // Renews every lease held; call every lease_ms / 3 or so.
  void Renew();

 private:
  struct Held {
    RunLease lease;
    int64_t fresh_until = 0;
  };

  TableStore* store_;
  SteadyLeaseClock steady_;
  LeaseClock* clock_ = &steady_;
  std::string process_;  // "" when the store is this process's alone
  int64_t lease_ms_ = 0;
  std::map<std::string, Held> held_;  // by member
  // Runs let go to another process, and until when not to take them back.
  std::map<std::string, int64_t> yielded_until_;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_RUN_LEASES_H_
