// Test-only TableStore that passes every call to a real one, except what a
// test asks to fail: the next calls of a method, or all of them until
// healed.  A failed call does not reach the real store; it answers as a
// store that cannot reach its database does (false, 0, nothing, kFailed),
// and a failed Commit throws the batch away, as a full disk would.
// It also counts the batches committed.
#ifndef NURUKA_TESTING_FAULTY_TABLE_STORE_H_
#define NURUKA_TESTING_FAULTY_TABLE_STORE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "table/store/store.h"

namespace nuruka {

class FaultyTableStore : public TableStore {
 public:
  enum class Call {
    kAddRoom, kFindRoom, kAllRooms, kCountRooms, kAddMember, kMembers,
    kBegin, kCommit, kAppend, kTakeLease, kRenewLeases, kReleaseLease,
    kEventsAfter, kAddRun, kLatestRun, kRoomRuns, kFiles,
  };
  static constexpr int kEvery = -1;

  // `real` must outlive this.
  explicit FaultyTableStore(TableStore& real) : real_(real) {}

  // The next `times` calls of `call` fail; kEvery: every one until Heal.
  void Fail(Call call, int times = kEvery) { failing_[call] = times; }
  void Heal(Call call) { failing_.erase(call); }
  // How many batches were committed.
  int commits() const { return commits_; }

  bool AddRoom(const RoomRow& room) override {
    return !Fails(Call::kAddRoom) && real_.AddRoom(room);
  }
  std::optional<RoomRow> FindRoom(const std::string& id) override {
    if (Fails(Call::kFindRoom)) return std::nullopt;
    return real_.FindRoom(id);
  }
  std::vector<RoomRow> AllRooms() override {
    if (Fails(Call::kAllRooms)) return {};
    return real_.AllRooms();
  }
  int64_t CountRooms() override {
    return Fails(Call::kCountRooms) ? 0 : real_.CountRooms();
  }
  bool AddMember(const MemberRow& member) override {
    return !Fails(Call::kAddMember) && real_.AddMember(member);
  }
  std::vector<MemberRow> Members(const std::string& room) override {
    if (Fails(Call::kMembers)) return {};
    return real_.Members(room);
  }

  bool Begin() override { return !Fails(Call::kBegin) && real_.Begin(); }
  bool Commit() override {
    if (Fails(Call::kCommit)) {
      real_.Rollback();
      return false;
    }
    const bool committed = real_.Commit();
    commits_ += committed;
    return committed;
  }
  void Rollback() override { real_.Rollback(); }

  int64_t Append(EventRow* event, const Change& change) override {
    if (Fails(Call::kAppend)) return event->seq = 0;
    return real_.Append(event, change);
  }
  LeaseTake TakeLease(const std::string& room, const std::string& member,
                      const std::string& holder, int64_t ttl_ms, bool force,
                      RunLease* lease) override {
    if (Fails(Call::kTakeLease)) return LeaseTake::kFailed;
    return real_.TakeLease(room, member, holder, ttl_ms, force, lease);
  }
  bool RenewLeases(const std::string& holder, int64_t ttl_ms) override {
    return !Fails(Call::kRenewLeases) && real_.RenewLeases(holder, ttl_ms);
  }
  bool ReleaseLease(const std::string& member,
                    const std::string& holder) override {
    return !Fails(Call::kReleaseLease) && real_.ReleaseLease(member, holder);
  }
  void AnnouncePresence(const std::string& room, bool game_master,
                        const std::vector<std::string>& members) override {
    real_.AnnouncePresence(room, game_master, members);
  }

  std::vector<EventRow> EventsAfter(const std::string& room, int64_t after,
                                    int limit) override {
    if (Fails(Call::kEventsAfter)) return {};
    return real_.EventsAfter(room, after, limit);
  }
  int64_t AddRun(const RunRow& run) override {
    return Fails(Call::kAddRun) ? 0 : real_.AddRun(run);
  }
  std::optional<RunRow> LatestRun(const std::string& member) override {
    if (Fails(Call::kLatestRun)) return std::nullopt;
    return real_.LatestRun(member);
  }
  bool RoomRuns(const std::string& room, std::vector<RunRow>* runs) override {
    if (Fails(Call::kRoomRuns)) {
      runs->clear();
      return false;
    }
    return real_.RoomRuns(room, runs);
  }
  std::map<std::string, std::string> Files(const std::string& member) override {
    if (Fails(Call::kFiles)) return {};
    return real_.Files(member);
  }

  std::string last_error() const override {
    return failed_last_ ? "failed by the test" : real_.last_error();
  }

 private:
  // Whether this call of `call` fails, counting it.
  bool Fails(Call call) {
    auto found = failing_.find(call);
    failed_last_ = found != failing_.end() && found->second != 0;
    if (failed_last_ && found->second > 0 && --found->second == 0) {
      failing_.erase(found);
    }
    return failed_last_;
  }

  TableStore& real_;
  std::map<Call, int> failing_;  // calls left to fail, or kEvery
  bool failed_last_ = false;
  int commits_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_FAULTY_TABLE_STORE_H_
