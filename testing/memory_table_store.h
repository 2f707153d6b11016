// Test-only TableStore kept in memory: the rows of table/store/store.h in
// maps and vectors, each method done at once, as one transaction would be.
// fail_appends() makes Append fail (commit nothing, return 0), as a full
// disk would, and fail_commits() makes a batch's Commit fail (the batch is
// thrown away), so that tests can check what a failed commit leaves.
// A batch is a copy of every row taken at Begin and put back on failure.
#ifndef NURUKA_TESTING_MEMORY_TABLE_STORE_H_
#define NURUKA_TESTING_MEMORY_TABLE_STORE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/store/event_chain.h"
#include "table/store/store.h"

namespace nuruka {

class MemoryTableStore : public TableStore {
 public:
  MemoryTableStore() = default;
  // A copy of the rows, as a saved database file; no batch is open in it.
  MemoryTableStore(const MemoryTableStore& other) { CopyRows(other); }
  MemoryTableStore& operator=(const MemoryTableStore&) = delete;

  bool& fail_appends() { return fail_appends_; }
  bool& fail_commits() { return fail_commits_; }
  // How many batches were committed.
  int commits() const { return commits_; }

  bool Begin() override {
    if (saved_) return false;
    saved_ = std::make_unique<MemoryTableStore>();
    saved_->CopyRows(*this);
    return true;
  }
  bool Commit() override {
    if (!saved_) return false;
    if (fail_commits_) {
      Rollback();
      return false;
    }
    saved_.reset();
    ++commits_;
    return true;
  }
  void Rollback() override {
    if (!saved_) return;
    CopyRows(*saved_);
    saved_.reset();
  }

  bool AddRoom(const RoomRow& room) override {
    if (rooms_.count(room.id)) return false;
    rooms_[room.id] = room;
    return true;
  }
  std::optional<RoomRow> FindRoom(const std::string& id) override {
    auto found = rooms_.find(id);
    if (found == rooms_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<RoomRow> AllRooms() override {
    std::vector<RoomRow> all;
    for (const auto& [id, room] : rooms_) all.push_back(room);
    return all;
  }
  int64_t CountRooms() override { return static_cast<int64_t>(rooms_.size()); }

  bool AddMember(const MemberRow& member) override {
    for (const MemberRow& m : members_) {
      if (m.id == member.id) return false;
    }
    members_.push_back(member);
    return true;
  }
  std::vector<MemberRow> Members(const std::string& room) override {
    std::vector<MemberRow> in_room;
    for (const MemberRow& m : members_) {
      if (m.room == room) in_room.push_back(m);
    }
    return in_room;
  }

  int64_t Append(EventRow* appended, const Change& change) override {
    EventRow& event = *appended;
    if (fail_appends_ || !rooms_.count(event.room)) return event.seq = 0;
    if (change.lease) {
      auto lease = leases_.find(event.member);
      if (lease == leases_.end() || !(lease->second.lease == *change.lease)) {
        return event.seq = 0;
      }
    }
    std::vector<EventRow>& events = events_[event.room];
    event.seq = static_cast<int64_t>(events.size()) + 1;
    LinkEvent(&event, events.empty() ? fair::kChainStart : events.back().hash);
    for (const auto& [name, file] : change.files) {
      ApplyFileChange(name, file, &files_[event.member]);
    }
    if (change.run_id != 0) {
      RunRow& run = runs_.at(change.run_id);
      if (!change.fed_line.empty()) {
        run.lines.push_back(change.fed_line);
        run.line_seqs.push_back(event.seq);
        run.line_outputs.push_back(change.fed_output);
      }
      if (change.new_seed) run.seeds.push_back(*change.new_seed);
      if (change.reveal_seed) {
        for (SeedRow& seed : run.seeds) {
          if (seed.reveal_seq == 0) seed.reveal_seq = event.seq;
        }
      }
      if (change.run_ended) run.ended = true;
    }
    for (MemberRow& m : members_) {
      if (m.id != event.member) continue;
      if (change.next_seed) {
        m.next_server_seed = *change.next_seed;
        m.next_commit_seq = event.seq;
      }
      if (change.client_seed) {
        m.client_seed = *change.client_seed;
        m.next_commit_seq = event.seq;
      }
    }
    if (change.remove_member) {
      for (MemberRow& m : members_) {
        if (m.id == event.member) m.removed = true;
      }
    }
    if (change.close_room) rooms_[event.room].closed = true;
    events.push_back(event);
    return event.seq;
  }
  std::vector<EventRow> EventsAfter(const std::string& room, int64_t after,
                                    int limit) override {
    std::vector<EventRow> found;
    for (const EventRow& e : events_[room]) {
      if (e.seq > after && static_cast<int>(found.size()) < limit) {
        found.push_back(e);
      }
    }
    return found;
  }

  int64_t AddRun(const RunRow& run) override {
    const int64_t id = static_cast<int64_t>(runs_.size()) + 1;
    runs_[id] = run;
    runs_[id].id = id;
    return id;
  }
  std::optional<RunRow> LatestRun(const std::string& member) override {
    std::optional<RunRow> latest;
    for (const auto& [id, run] : runs_) {
      if (run.member == member) latest = run;
    }
    if (latest) {
      latest->line_seqs.clear();
      latest->line_outputs.clear();
    }
    return latest;
  }
  bool RoomRuns(const std::string& room, std::vector<RunRow>* runs) override {
    runs->clear();
    for (const auto& [id, run] : runs_) {
      for (const MemberRow& m : members_) {
        if (m.id == run.member && m.room == room) runs->push_back(run);
      }
    }
    return true;
  }

  std::map<std::string, std::string> Files(const std::string& member) override {
    return files_[member];
  }

  std::string last_error() const override { return ""; }

  // Leases expire by a clock of the test's: now_ms().
  int64_t& now_ms() { return now_ms_; }
  // The member's lease as it stands (holder "" if none).
  RunLease LeaseOf(const std::string& member) {
    auto found = leases_.find(member);
    return found == leases_.end() ? RunLease{} : found->second.lease;
  }
  LeaseTake TakeLease(const std::string&, const std::string& member,
                      const std::string& holder, int64_t ttl_ms, bool force,
                      RunLease* lease) override {
    HeldLease& held = leases_[member];
    const LeaseTake result = DecideLease(held.lease, held.expires <= now_ms_,
                                         holder, force, lease);
    if (result == LeaseTake::kBusy) return result;
    held.lease = *lease;
    held.expires = now_ms_ + ttl_ms;
    return result;
  }
  bool RenewLeases(const std::string& holder, int64_t ttl_ms) override {
    for (auto& [member, held] : leases_) {
      if (held.lease.holder == holder) held.expires = now_ms_ + ttl_ms;
    }
    return true;
  }
  bool ReleaseLease(const std::string& member,
                    const std::string& holder) override {
    auto found = leases_.find(member);
    if (found != leases_.end() && found->second.lease.holder == holder) {
      found->second.lease.holder.clear();
    }
    return true;
  }

 private:
  struct HeldLease {
    RunLease lease;
    int64_t expires = 0;
  };

  void CopyRows(const MemoryTableStore& from) {
    rooms_ = from.rooms_;
    members_ = from.members_;
    events_ = from.events_;
    runs_ = from.runs_;
    files_ = from.files_;
  }

  std::map<std::string, RoomRow> rooms_;
  std::vector<MemberRow> members_;
  std::map<std::string, std::vector<EventRow>> events_;  // by room
  std::map<int64_t, RunRow> runs_;                        // by id
  std::map<std::string, std::map<std::string, std::string>> files_;
  std::map<std::string, HeldLease> leases_;  // by member; not in batches
  int64_t now_ms_ = 0;
  bool fail_appends_ = false;
  bool fail_commits_ = false;
  int commits_ = 0;
  std::unique_ptr<MemoryTableStore> saved_;  // the rows at Begin
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_MEMORY_TABLE_STORE_H_
