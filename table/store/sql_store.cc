/*
 * Holds the SQL store's shared methods. Each public method takes the store's mutex and opens a
 * Transaction of the kind it needs. It then runs constant statements with bound parameters through
 * the connection and commits; returning early lets the Transaction's destructor roll back.
 * Failures leave their reason in last_error_ through Fail, which adds the database's message, or
 * through Refuse, which records the store's own reason; both return false, so a method can return
 * them directly. Begin, Commit and Rollback set batch_, which decides whether later Transactions
 * open their own transaction or a savepoint of the batch's.
 */
#include "table/store/sql_store.h"

#include <utility>

#include "table/store/sql_rows.h"
#include "table/store/sql_transaction.h"

namespace nuruka {

// The store takes ownership of the connection; the dialect is held only by reference.
SqlStore::SqlStore(std::unique_ptr<SqlConnection> connection,
                   const SqlDialect& dialect)
    : conn_(std::move(connection)), sql_(dialect) {}

SqlStore::~SqlStore() = default;

bool SqlStore::Run(const char* sql, const SqlParams& params,
                   const SqlRowHandler& row, int64_t* changed) {
  return conn_->Run(sql, params, row, changed);
}

bool SqlStore::Exec(const char* sql, const char* what) {
  // Fail runs only when Exec returns false, so success records nothing and failure returns false
  // with the database's message.
  return conn_->Exec(sql) || Fail(what);
}

bool SqlStore::Fail(const char* what) {
  last_error_ = std::string(what) + ": " + conn_->message();
  return false;
}

bool SqlStore::Refuse(const char* why) {
  last_error_ = why;
  return false;
}

bool SqlStore::BatchLost() {
  // True means the database itself ended or aborted the batch's transaction, and the refusal is
  // recorded; false leaves last_error_ untouched.
  if (conn_->transaction() == SqlConnection::TransactionState::kOpen) {
    return false;
  }
  Refuse("the batch was rolled back by an earlier error");
  return true;
}

std::string SqlStore::last_error() const {
  // Locked because any thread may read the reason while another call is writing it.
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

bool SqlStore::Begin() {
  std::lock_guard<std::mutex> lock(mu_);
  if (batch_) return Refuse("a batch is already open");
  conn_->Reconnect();
  if (!Exec(sql_.begin_write, "beginning a batch")) return false;
  // Set only after BEGIN succeeds, so a failed Begin leaves no batch for Commit or Rollback to
  // end.
  batch_ = true;
  return true;
}

bool SqlStore::Commit() {
  std::lock_guard<std::mutex> lock(mu_);
  using State = SqlConnection::TransactionState;
  if (!batch_) return Refuse("no batch is open");
  // Cleared before any check, so every way out of Commit, failures included, ends the batch; a
  // Rollback afterwards does nothing.
  batch_ = false;
  const State state = conn_->transaction();
  if (state != State::kOpen) {
    // An aborted transaction answers COMMIT with a rollback, which is not
    // a commit.
    if (state == State::kAborted) conn_->Exec("ROLLBACK");
    return Refuse("the batch was rolled back by an earlier error");
  }
  if (Exec("COMMIT", "committing the batch")) return true;
  // A COMMIT that failed (busy, I/O) may leave the transaction open.
  if (conn_->transaction() != State::kNone) conn_->Exec("ROLLBACK");
  // The reason was already recorded by Exec's call to Fail.
  return false;
}

void SqlStore::Rollback() {
  std::lock_guard<std::mutex> lock(mu_);
  // Without a batch this does nothing, so callers may call it whenever they are unsure.
  if (!batch_) return;
  batch_ = false;
  // ROLLBACK is sent only while the connection reports a transaction, because the database may
  // already have ended it.
  if (conn_->transaction() != SqlConnection::TransactionState::kNone) {
    conn_->Exec("ROLLBACK");
  }
}

bool SqlStore::AddRoom(const RoomRow& room) {
  std::lock_guard<std::mutex> lock(mu_);
  // A write is its own transaction outside a batch and a savepoint inside one; any return before
  // tx.Commit() undoes the insert.
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  if (!Run("INSERT INTO rooms (id, name, gm_token_hash, invite_token_hash,"
           " closed, created) VALUES ($1, $2, $3, $4, $5, $6)",
           SqlParams(room.id, SqlUserText{room.name}, room.gm_token_hash,
                     room.invite_token_hash, room.closed, room.created))) {
    return Fail("adding a room");
  }
  return tx.Commit();
}

std::optional<RoomRow> SqlStore::FindRoom(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  // A single statement needs no transaction of its own outside a batch.
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return std::nullopt;
  std::optional<RoomRow> room;
  if (!Run("SELECT " NURUKA_ROOM_COLUMNS " FROM rooms WHERE id = $1",
           SqlParams(id), [&room](const SqlRow& r) { room = RoomFrom(r); })) {
    Fail("finding a room");
    return std::nullopt;
  }
  // An unknown id returns nothing without recording an error; a failed commit also discards a room
  // that was found.
  if (!room || !tx.Commit()) return std::nullopt;
  return room;
}

std::vector<RoomRow> SqlStore::AllRooms() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RoomRow> rooms;
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return rooms;
  if (!Run(sql_.all_rooms, SqlParams(),
           [&rooms](const SqlRow& r) { rooms.push_back(RoomFrom(r)); })) {
    Fail("listing rooms");
    rooms.clear();
  }
  // An empty list therefore means no rooms or a failure; only last_error() tells them apart.
  if (!tx.Commit()) rooms.clear();
  return rooms;
}

int64_t SqlStore::CountRooms() {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return 0;
  int64_t n = 0;
  if (!Run("SELECT count(*) FROM rooms", SqlParams(),
           [&n](const SqlRow& r) { n = r.Int(0); })) {
    Fail("counting rooms");
    return 0;
  }
  // A count of 0 is likewise ambiguous on its own.
  return tx.Commit() ? n : 0;
}

bool SqlStore::AddMember(const MemberRow& member) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  // The room is open when the member is added, not just when it was looked
  // at: the write lock or the room's row is held until the commit.
  std::optional<bool> closed;
  // The room is read inside the write transaction; if no row matches, `closed` stays empty.
  if (!Run(sql_.room_for_member, SqlParams(member.room),
           [&closed](const SqlRow& r) { closed = r.Int(0) != 0; })) {
    return Fail("adding a member: reading the room");
  }
  // Both cases are refused: no room row leaves `closed` empty, and a row with closed = 1 gives
  // *closed == true.
  if (!closed || *closed) return Refuse("adding a member: no such open room");
  if (!Run("INSERT INTO members (id, room, name, token_hash, removed, joined,"
           " client_seed) VALUES ($1, $2, $3, $4, $5, $6, $7)",
           SqlParams(member.id, member.room, SqlUserText{member.name},
                     member.token_hash, member.removed, member.joined,
                     SqlUserText{member.client_seed}))) {
    return Fail("adding a member");
  }
  return tx.Commit();
}

std::vector<MemberRow> SqlStore::Members(const std::string& room) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<MemberRow> members;
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return members;
  if (!Run(sql_.members, SqlParams(room), [&members](const SqlRow& r) {
        members.push_back(MemberFrom(r));
      })) {
    Fail("listing members");
    members.clear();
  }
  if (!tx.Commit()) members.clear();
  return members;
}

std::vector<EventRow> SqlStore::EventsAfter(const std::string& room,
                                            int64_t after, int limit) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<EventRow> events;
  // A limit of zero or less returns nothing at once: no transaction is opened and no error is
  // recorded.
  if (limit <= 0) return events;
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return events;
  // For example, after = 10 and limit = 3 return the events with seq 11, 12 and 13, if they exist,
  // in that order.
  if (!Run("SELECT " NURUKA_EVENT_COLUMNS " FROM events"
           " WHERE room = $1 AND seq > $2 ORDER BY seq LIMIT $3",
           SqlParams(room, after, limit),
           [&events](const SqlRow& r) { events.push_back(EventFrom(r)); })) {
    Fail("reading events");
    events.clear();
  }
  if (!tx.Commit()) events.clear();
  return events;
}

TableStore::LeaseTake SqlStore::TakeLease(const std::string&,
                                          const std::string& member,
                                          const std::string& holder,
                                          int64_t ttl_ms, bool force,
                                          RunLease* lease) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return LeaseTake::kFailed;
  // This makes sure the member has a lease row, so the read below finds one; a missing row is
  // refused further down.
  if (!Run(sql_.lease_row, SqlParams(member))) {
    Fail("writing a run's lease");
    return LeaseTake::kFailed;
  }
  RunLease found;
  bool expired = true;
  // `read` records whether a row came back; the default `expired = true` is overwritten whenever
  // one did.
  bool read = false;
  if (!Run(sql_.lease_for_take, SqlParams(member), [&](const SqlRow& r) {
        found.holder = r.Bytes(0);
        found.epoch = r.Int(1);
        expired = r.Int(2) != 0;
        read = true;
      })) {
    Fail("reading a run's lease");
    return LeaseTake::kFailed;
  }
  if (!read) {
    Refuse("reading a run's lease: its row is missing");
    return LeaseTake::kFailed;
  }
  // Only a lease that is unexpired, not forced, and held by someone else leads to the liveness
  // check; an empty holder or the caller's own holder goes straight to the decision.
  if (!expired && !force && !found.holder.empty() && found.holder != holder) {
    // A holder whose sign of life is gone has died: no need to wait.
    bool alive = true;
    if (!conn_->HolderAlive(found.holder, &alive)) {
      Fail("looking for the lease holder's sign of life");
      return LeaseTake::kFailed;
    }
    if (!alive) expired = true;
  }
  // For any result other than kBusy, *lease holds the holder and epoch that the next statement
  // writes.
  const LeaseTake result = DecideLease(found, expired, holder, force, lease);
  if (result == LeaseTake::kBusy) {
    // The holder is asked to let it go; the taker tries again shortly.
    if (!conn_->AskToLetGo(found.holder, member) || !tx.Commit()) {
      Fail("asking for a run's lease");
      return LeaseTake::kFailed;
    }
    return result;
  }
  if (!Run(sql_.take_lease,
           SqlParams(member, lease->holder, lease->epoch, ttl_ms))) {
    Fail("writing a run's lease");
    return LeaseTake::kFailed;
  }
  // The decision stands only if the commit succeeds; otherwise the caller gets kFailed.
  return tx.Commit() ? result : LeaseTake::kFailed;
}

bool SqlStore::RenewLeases(const std::string& holder, int64_t ttl_ms) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  // Matching no lease is not a failure; the call still commits and returns true.
  if (!Run(sql_.renew_leases, SqlParams(holder, ttl_ms))) {
    return Fail("renewing the leases");
  }
  return tx.Commit();
}

bool SqlStore::ReleaseLease(const std::string& member,
                            const std::string& holder) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  // The row changes only while `holder` still holds it; on a mismatch nothing changes and the call
  // still returns true. The epoch is left as it was.
  if (!Run("UPDATE run_leases SET holder = '' WHERE member = $1"
           " AND holder = $2",
           SqlParams(member, holder))) {
    return Fail("letting a lease go");
  }
  return tx.Commit();
}

RunLease SqlStore::LeaseOf(const std::string& member) {
  std::lock_guard<std::mutex> lock(mu_);
  RunLease lease;
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return lease;
  // With no row, `lease` keeps its default, with holder "".
  if (!Run("SELECT holder, epoch FROM run_leases WHERE member = $1",
           SqlParams(member), [&lease](const SqlRow& r) {
             lease.holder = r.Bytes(0);
             lease.epoch = r.Int(1);
           })) {
    Fail("reading a run's lease");
    return RunLease{};
  }
  // A failed commit also returns an empty lease, so it looks the same as having no lease.
  return tx.Commit() ? lease : RunLease{};
}

void SqlStore::AnnouncePresence(const std::string& room, bool game_master,
                                const std::vector<std::string>& members) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return;
  // The method returns nothing, so a failure shows only in last_error().
  if (!conn_->AnnouncePresence(room, game_master, members)) {
    Fail("announcing who is connected");
  }
}

}  // namespace nuruka
