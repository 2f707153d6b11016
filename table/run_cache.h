// RunCache: the members' runs kept in memory, in the order of their use.
// Past either bound (TableLimits::max_runs, max_runs_files_bytes) the runs
// used least recently are dropped; a run not in memory is rebuilt from the
// store, by replaying its lines (member_run.h), when next used, and goes on
// with the dice it would have thrown had it stayed.
//
// Tested by run_cache_test.cc.
#ifndef NURUKA_TABLE_RUN_CACHE_H_
#define NURUKA_TABLE_RUN_CACHE_H_

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "table/store/store.h"

namespace nuruka {

class MemberRun;

class RunCache {
 public:
  // What the cache tells its owner of the runs it keeps and drops.
  class Owner {
   public:
    // `member`'s run was kept, rebuilt from the store or new (Keep).
    virtual void RunKept(const std::string& member) = 0;
    // `member`'s run was dropped to keep within the bounds.
    virtual void RunEvicted(const std::string& member) = 0;

   protected:
    ~Owner() = default;
  };

  // A run in memory and the seed that keys it now.
  struct Kept {
    std::unique_ptr<MemberRun> run;
    SeedRow seed;  // the seed committed to
  };

  // `store`, `clock` (which names the play logs) and `owner` must outlive
  // the cache.
  RunCache(TableStore* store, Clock* clock, std::size_t max_runs,
           std::size_t max_files_bytes, Owner* owner);
  ~RunCache();
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

  // The member's run, the most recently used now, rebuilt from the store if
  // it is not in memory; null if none runs (the last one ended, or there
  // is none).
  MemberRun* Get(const std::string& member);
  // The member's run if it is in memory, else null; its use is not noted.
  Kept* Find(const std::string& member);
  // Keeps `run`, keyed now by `seed`, as the member's run, the most
  // recently used, in place of any other.
  MemberRun* Keep(const std::string& member, std::unique_ptr<MemberRun> run,
                  const SeedRow& seed);
  // Notes that the member's run was used now, and its files' size.
  // REQUIRES: the run is in memory.
  void Used(const std::string& member);
  void Drop(const std::string& member);
  void Clear();

  std::size_t size() const { return runs_.size(); }

 private:
  struct Entry {
    Kept kept;
    std::list<std::string>::iterator place;  // in by_use_
    std::size_t files_bytes = 0;
  };

  TableStore* store_;
  Clock* clock_;
  std::size_t max_runs_;
  std::size_t max_files_bytes_;
  Owner* owner_;
  std::map<std::string, Entry> runs_;  // by member
  std::list<std::string> by_use_;      // members, most recent first
  std::size_t files_bytes_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_RUN_CACHE_H_
