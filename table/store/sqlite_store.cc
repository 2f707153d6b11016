#include "table/store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "table/store/event_chain.h"

namespace nuruka {

// Bytes bound as a BLOB (Query::Bind): lines, files and file names.
struct SqliteStore::AsBlob {
  std::string_view bytes;
};

// One use of a cached statement: parameters bound in order, stepped, then
// reset with its bindings cleared, so that no binding outlives the strings
// it points into (they are bound SQLITE_STATIC, without a copy: a member's
// files may be megabytes).
class SqliteStore::Query {
 public:
  explicit Query(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Query(Query&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)),
        n_(other.n_),
        rc_(other.rc_) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }

  Query& Int(int64_t value) {
    if (Binding()) rc_ = sqlite3_bind_int64(stmt_, ++n_, value);
    return *this;
  }
  Query& Text(std::string_view value) {
    if (Binding()) {
      rc_ = sqlite3_bind_text64(stmt_, ++n_, value.data(), value.size(),
                                SQLITE_STATIC, SQLITE_UTF8);
    }
    return *this;
  }
  // An empty string is an empty BLOB, never NULL.
  Query& Blob(std::string_view value) {
    if (!Binding()) return *this;
    if (value.empty()) {
      rc_ = sqlite3_bind_zeroblob(stmt_, ++n_, 0);
    } else {
      rc_ = sqlite3_bind_blob64(stmt_, ++n_, value.data(), value.size(),
                                SQLITE_STATIC);
    }
    return *this;
  }

  // Binds each value in order: integers (and bools) as INTEGER, strings as
  // TEXT, AsBlob as BLOB.
  template <typename... Values>
  Query& Bind(const Values&... values) {
    (BindOne(values), ...);
    return *this;
  }
  // Steps a statement that returns no rows; false on any failure.
  bool Done() { return Step() == SQLITE_DONE; }

  // SQLITE_ROW, SQLITE_DONE, or the error of preparing, binding or stepping.
  int Step() {
    if (stmt_ == nullptr) return SQLITE_ERROR;
    if (rc_ != SQLITE_OK) return rc_;
    return sqlite3_step(stmt_);
  }

  int64_t ColumnInt(int i) { return sqlite3_column_int64(stmt_, i); }
  std::string ColumnText(int i) {
    const unsigned char* p = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return p == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(p), n);
  }
  std::string ColumnBlob(int i) {
    const void* p = sqlite3_column_blob(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return p == nullptr ? std::string()
                        : std::string(static_cast<const char*>(p), n);
  }

 private:
  bool Binding() const { return stmt_ != nullptr && rc_ == SQLITE_OK; }
  void BindOne(int64_t value) { Int(value); }
  void BindOne(std::string_view value) { Text(value); }
  void BindOne(AsBlob value) { Blob(value.bytes); }

  sqlite3_stmt* stmt_;  // not owned: the store's cache holds it
  int n_ = 0;           // parameters bound so far
  int rc_ = SQLITE_OK;  // the first failed bind
};

// A method's transaction, which rolls back unless committed.  Outside a
// batch it is a transaction of its own; inside one, a write is a savepoint
// of the batch's transaction, so that a refused call takes back only its
// own steps, and a read reads within the batch, seeing its writes.
class SqliteStore::Transaction {
 public:
  enum class Kind { kRead, kWrite };
  Transaction(SqliteStore* store, Kind kind) : store_(store) {
    if (!store->batch_) {
      // Taking the write lock first means a value read inside is still true
      // at COMMIT.
      how_ = How::kOwn;
      open_ = store->Exec(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    } else if (store->BatchLost()) {
      open_ = false;
    } else if (kind == Kind::kWrite) {
      how_ = How::kSavepoint;
      open_ = store->Exec("SAVEPOINT one_call");
    } else {
      how_ = How::kInBatch;
      open_ = true;
    }
  }
  ~Transaction() {
    // SQLite ends a transaction itself after some errors (a full disk, an
    // I/O error); rolling back then would fail.
    if (!open_ || sqlite3_get_autocommit(store_->db_)) return;
    if (how_ == How::kOwn) {
      sqlite3_exec(store_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else if (how_ == How::kSavepoint) {
      sqlite3_exec(store_->db_, "ROLLBACK TO one_call; RELEASE one_call",
                   nullptr, nullptr, nullptr);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool open() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    bool done = true;
    if (how_ == How::kOwn) done = store_->Exec("COMMIT");
    if (how_ == How::kSavepoint) done = store_->Exec("RELEASE one_call");
    if (done) open_ = false;
    return done;
  }

 private:
  enum class How { kOwn, kSavepoint, kInBatch };
  SqliteStore* store_;
  How how_ = How::kOwn;
  bool open_ = false;
};

namespace {

// Data that must not be lost is worth a little waiting: a checkpoint or a
// backup tool may hold the file for a moment.
constexpr int kBusyMilliseconds = 5000;

// A hash or seed as the bytes bound and read back as a BLOB.
std::string_view AsBytes(const fair::Bytes32& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()),
                          bytes.size());
}
// False unless `blob` is 32 bytes.
bool FromBytes(const std::string& blob, fair::Bytes32* bytes) {
  if (blob.size() != bytes->size()) return false;
  std::copy(blob.begin(), blob.end(), bytes->begin());
  return true;
}

// The tables of this version.  Events are keyed by (room, seq); file names
// are BLOBs like their bytes, since a name may hold CP932.  A member's file
// is the concatenation of its parts in order: a line appends its bytes to
// the play log as a new part instead of rewriting the whole log, and a file
// written anew has its parts deleted and one put in their place.  Rows that are
// no one's (an event of an unknown room, a run of an unknown member) are
// refused by the foreign keys.
constexpr char kCreateFileParts[] =
    "CREATE TABLE file_parts ("
    " member TEXT NOT NULL REFERENCES members(id),"
    " name BLOB NOT NULL,"
    " part INTEGER NOT NULL,"
    " bytes BLOB NOT NULL,"
    " PRIMARY KEY (member, name, part))";

// The events of version 3, under `name`: created so, or copied into when a
// version-2 database is upgraded, since a CHECK cannot be changed in place.
#define NURUKA_EVENTS_TABLE(name)                                          \
  "CREATE TABLE " name " ("                                                \
  " room TEXT NOT NULL REFERENCES rooms(id),"                              \
  " seq INTEGER NOT NULL CHECK (seq > 0),"                                 \
  " kind TEXT NOT NULL CHECK (kind IN"                                     \
  "  ('join', 'line', 'reveal', 'remove', 'close', 'run_start',"           \
  "   'seed_commit', 'seed_reveal')),"                                     \
  " member TEXT NOT NULL,"                                                 \
  " secret INTEGER NOT NULL,"                                              \
  " line TEXT NOT NULL,"                                                   \
  " output TEXT NOT NULL,"                                                 \
  " output_cut INTEGER NOT NULL,"                                          \
  " text TEXT NOT NULL,"                                                   \
  " ref INTEGER NOT NULL,"                                                 \
  " time INTEGER NOT NULL,"                                                \
  " run INTEGER NOT NULL DEFAULT 0,"                                       \
  " commitment TEXT NOT NULL DEFAULT '',"                                  \
  " client_seed TEXT NOT NULL DEFAULT '',"                                 \
  " server_seed TEXT NOT NULL DEFAULT '',"                                 \
  " prev BLOB NOT NULL DEFAULT x'',"                                       \
  " hash BLOB NOT NULL DEFAULT x'',"                                       \
  " PRIMARY KEY (room, seq))"

// A run's seeds: the server seed is the run's secret until revealed, kept
// here (in a file only the server may read) so that a restarted server
// rolls on exactly as before.
constexpr char kCreateRunSeeds[] =
    "CREATE TABLE run_seeds ("
    " run INTEGER NOT NULL REFERENCES runs(id),"
    " n INTEGER NOT NULL,"
    " from_line INTEGER NOT NULL,"
    " server_seed BLOB NOT NULL,"
    " client_seed TEXT NOT NULL,"
    " commit_seq INTEGER NOT NULL,"
    " reveal_seq INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (run, n))";

// Who runs each member's run, when several processes share the store
// (TableStore::TakeLease): `expires` in milliseconds since the epoch, by
// SQLite's clock.
constexpr char kCreateRunLeases[] =
    "CREATE TABLE run_leases ("
    " member TEXT PRIMARY KEY NOT NULL,"
    " holder TEXT NOT NULL,"
    " epoch INTEGER NOT NULL,"
    " expires INTEGER NOT NULL)";

// Now, in milliseconds since the epoch, as SQLite's clock has it.
#define NURUKA_NOW_MS "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"

const char* const kCreateTables[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE rooms ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " gm_token_hash TEXT NOT NULL,"
    " invite_token_hash TEXT NOT NULL,"
    " closed INTEGER NOT NULL DEFAULT 0,"
    " created INTEGER NOT NULL)",
    "CREATE TABLE members ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " room TEXT NOT NULL REFERENCES rooms(id),"
    " name TEXT NOT NULL,"
    " token_hash TEXT NOT NULL,"
    " removed INTEGER NOT NULL DEFAULT 0,"
    " joined INTEGER NOT NULL,"
    " client_seed TEXT NOT NULL DEFAULT '',"
    " next_server_seed BLOB NOT NULL DEFAULT x'',"
    " next_commit_seq INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX members_of_room ON members(room)",
    NURUKA_EVENTS_TABLE("events"),
    // `seed` is unused since fair dice (runs are keyed by run_seeds).
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " member TEXT NOT NULL REFERENCES members(id),"
    " seed INTEGER NOT NULL,"
    " start_time INTEGER NOT NULL,"
    " ended INTEGER NOT NULL DEFAULT 0,"
    " play_log TEXT NOT NULL DEFAULT '',"
    " start_output BLOB NOT NULL DEFAULT x'')",
    "CREATE INDEX runs_of_member ON runs(member, id)",
    "CREATE TABLE run_lines ("
    " run INTEGER NOT NULL REFERENCES runs(id),"
    " n INTEGER NOT NULL,"
    " bytes BLOB NOT NULL,"
    " seq INTEGER NOT NULL DEFAULT 0,"
    " output BLOB NOT NULL DEFAULT x'',"
    " PRIMARY KEY (run, n))",
    "CREATE TABLE run_files_at_start ("
    " run INTEGER NOT NULL REFERENCES runs(id),"
    " name BLOB NOT NULL,"
    " bytes BLOB NOT NULL,"
    " PRIMARY KEY (run, name))",
    kCreateFileParts,
    kCreateRunSeeds,
    kCreateRunLeases,
};

// From version 3, before run leases.
const char* const kFromVersion3[] = {
    kCreateRunLeases,
};

// From version 1, where each file was one row of the table files.
const char* const kFromVersion1[] = {
    kCreateFileParts,
    "INSERT INTO file_parts (member, name, part, bytes)"
    " SELECT member, name, 1, bytes FROM files",
    "DROP TABLE files",
};

// From version 2, before fair dice.  Its runs were seeded without a
// commitment, so none can be shown fair: they end, and each member's next
// line starts a fair run on the same files.  The chain is computed after
// (UpgradeFromVersion2).
const char* const kFromVersion2[] = {
    "ALTER TABLE members ADD COLUMN client_seed TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE members ADD COLUMN next_server_seed BLOB NOT NULL"
    " DEFAULT x''",
    "ALTER TABLE members ADD COLUMN next_commit_seq INTEGER NOT NULL"
    " DEFAULT 0",
    NURUKA_EVENTS_TABLE("events_v3"),
    "INSERT INTO events_v3 (room, seq, kind, member, secret, line, output,"
    " output_cut, text, ref, time) SELECT room, seq, kind, member, secret,"
    " line, output, output_cut, text, ref, time FROM events",
    "DROP TABLE events",
    "ALTER TABLE events_v3 RENAME TO events",
    "ALTER TABLE runs ADD COLUMN play_log TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN start_output BLOB NOT NULL DEFAULT x''",
    "ALTER TABLE run_lines ADD COLUMN seq INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE run_lines ADD COLUMN output BLOB NOT NULL DEFAULT x''",
    kCreateRunSeeds,
    "UPDATE runs SET ended = 1",
};

#undef NURUKA_EVENTS_TABLE

// Creates the file, if there is none, readable and writable by its owner
// only; SQLite gives its -wal and -shm files the same mode.  An error is
// left for sqlite3_open_v2 to report.
bool InMemory(const std::string& path) {
  return path == ":memory:" || path.empty() || path.rfind("file:", 0) == 0;
}

void CreateOwnerOnly(const std::string& path) {
  if (InMemory(path)) return;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

// One server per database file: it holds PATH.lock, locked, while it has
// the database open.  (SQLite's own locks let readers in, such as an
// online backup, which must be able to read while the server writes.)
// The descriptor, or -1 with *error if another process holds the lock.
int LockServer(const std::string& path, std::string* error) {
  const std::string lock = path + ".lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = lock + ": " + std::strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = path + ": another nuruka-table is using it";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SqliteStore::SqliteStore(sqlite3* db) : db_(db) {}

SqliteStore::~SqliteStore() {
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  sqlite3_close(db_);
  if (lock_fd_ >= 0) close(lock_fd_);  // after the database is closed
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path,
                                               std::string* error) {
  int lock_fd = -1;
  if (!InMemory(path)) {
    lock_fd = LockServer(path, error);
    if (lock_fd < 0) return nullptr;
  }
  CreateOwnerOnly(path);
  sqlite3* db = nullptr;
  // NOMUTEX: the store's own mutex serializes every use of the connection
  // and of its cached statements.
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
      nullptr);
  if (rc != SQLITE_OK) {
    *error =
        path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (lock_fd >= 0) close(lock_fd);
    return nullptr;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(db));
  store->lock_fd_ = lock_fd;
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  // Nothing in the file may run code or rewrite the schema behind our back.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  static const char* const kPragmas[] = {
      "PRAGMA synchronous = FULL",
      "PRAGMA foreign_keys = ON",
      // A call in a batch is a savepoint, whose journal holds the pages it
      // changed first: a few pages, kept in memory rather than written to a
      // temporary file at every call.
      "PRAGMA temp_store = MEMORY",
  };
  for (const char* pragma : kPragmas) {
    if (!store->Exec(pragma)) {
      *error = path + ": " + store->last_error_;
      return nullptr;
    }
  }
  // The first statement that touches the file: where a file that is no
  // database shows, or another program that holds it.
  {
    Query q = store->Prepare("PRAGMA journal_mode = WAL");
    if (q.Step() != SQLITE_ROW) {
      store->Fail("journal_mode");
      *error = path + ": " + store->last_error_;
      if (sqlite3_errcode(db) == SQLITE_BUSY) {
        *error += " (is another program using it?)";
      }
      return nullptr;
    }
    std::string mode = q.ColumnText(0);
    if (mode != "wal" && mode != "memory") {
      *error =
          path + ": cannot keep a write-ahead log (journal mode " + mode + ")";
      return nullptr;
    }
  }
  if (!store->CreateOrCheckTables(error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  return store;
}

bool SqliteStore::CreateOrCheckTables(std::string* error) {
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) {
    *error = last_error_;
    return false;
  }
  int64_t tables = 0;
  bool versioned = false;
  {
    Query q = Prepare(
        "SELECT count(*), count(CASE name WHEN 'schema_version' THEN 1 END)"
        " FROM sqlite_schema WHERE type = 'table'");
    if (q.Step() != SQLITE_ROW) {
      Fail("reading the schema");
      *error = last_error_;
      return false;
    }
    tables = q.ColumnInt(0);
    versioned = q.ColumnInt(1) != 0;
  }
  if (versioned) {
    int64_t version = 0;
    {
      Query q = Prepare("SELECT version FROM schema_version");
      if (q.Step() == SQLITE_ROW) version = q.ColumnInt(0);
    }
    const int64_t found = version;
    if (version == 1 || version == 2) {
      if ((version == 1 && !RunAll(kFromVersion1, std::size(kFromVersion1))) ||
          !UpgradeFromVersion2()) {
        *error = "upgrading from version " + std::to_string(found) + ": " +
                 last_error_;
        return false;
      }
      version = 3;
    }
    if (version == 3) {
      if (!RunAll(kFromVersion3, std::size(kFromVersion3))) {
        *error = "upgrading from version " + std::to_string(found) + ": " +
                 last_error_;
        return false;
      }
      version = 4;
    }
    if (version == kSchemaVersion && found != version &&
        !Prepare("UPDATE schema_version SET version = ?")
             .Bind(kSchemaVersion)
             .Done()) {
      *error = "upgrading from version " + std::to_string(found) + ": " +
               last_error_;
      return false;
    }
    if (version != kSchemaVersion) {
      *error = "the database is of version " + std::to_string(version) +
               "; this nuruka-table reads version " +
               std::to_string(kSchemaVersion);
      return false;
    }
  } else if (tables != 0) {
    *error =
        "not a nuruka-table database (it has tables, none of them "
        "schema_version)";
    return false;
  } else if (!RunAll(kCreateTables, std::size(kCreateTables)) ||
             !Prepare("INSERT INTO schema_version (version) VALUES (?)")
                  .Bind(kSchemaVersion)
                  .Done()) {
    *error = last_error_;
    return false;
  }
  if (!tx.Commit()) {
    *error = last_error_;
    return false;
  }
  return true;
}

bool SqliteStore::UpgradeFromVersion2() {
  if (!RunAll(kFromVersion2, std::size(kFromVersion2))) return false;
  // Chains every room's events as they stand.  Once only: not worth cached
  // statements.
  std::vector<EventRow> events;
  {
    Query q = Prepare(
        "SELECT room, seq, kind, member, secret, line, output, output_cut,"
        " text, ref, time, run, commitment, client_seed, server_seed, prev,"
        " hash FROM events ORDER BY room, seq");
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) events.push_back(EventFrom(q));
    if (rc != SQLITE_DONE) return Fail("upgrading: reading the events");
  }
  fair::Bytes32 prev{};
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == 0 || events[i].room != events[i - 1].room) prev = fair::kChainStart;
    ChainEvent(&events[i], prev);
    prev = events[i].hash;
    if (!Prepare("UPDATE events SET prev = ?, hash = ? WHERE room = ? AND seq = ?")
             .Bind(AsBlob{AsBytes(events[i].prev)}, AsBlob{AsBytes(events[i].hash)},
                   events[i].room, events[i].seq)
             .Done()) {
      return Fail("upgrading: chaining the events");
    }
  }
  return true;
}

bool SqliteStore::RunAll(const char* const* statements, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Run once only: not worth a cached statement.
    if (sqlite3_exec(db_, statements[i], nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      return Fail("creating the tables");
    }
  }
  return true;
}

SqliteStore::Query SqliteStore::Prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return Query(found->second);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    Fail("preparing a statement");
    return Query(nullptr);
  }
  statements_.emplace(sql, stmt);
  return Query(stmt);
}

bool SqliteStore::Fail(const char* what) {
  last_error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
  return false;
}

bool SqliteStore::Refuse(const char* why) {
  last_error_ = why;
  return false;
}

bool SqliteStore::Exec(const char* sql) {
  // A pragma answers with a row, which is not wanted here.
  int rc = Prepare(sql).Step();
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Fail(sql);
  return true;
}

std::string SqliteStore::last_error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

bool SqliteStore::Begin() {
  std::lock_guard<std::mutex> lock(mu_);
  if (batch_) return Refuse("a batch is already open");
  if (!Exec("BEGIN IMMEDIATE")) return false;
  batch_ = true;
  return true;
}

bool SqliteStore::Commit() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!batch_) return Refuse("no batch is open");
  batch_ = false;
  if (sqlite3_get_autocommit(db_)) {
    return Refuse("the batch was rolled back by an earlier error");
  }
  if (Exec("COMMIT")) return true;
  // A COMMIT that failed (busy, I/O) may leave the transaction open.
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return false;
}

void SqliteStore::Rollback() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!batch_) return;
  batch_ = false;
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// SQLite rolls a transaction back by itself after some errors (a full
// disk, an I/O error).  A batch that was lost so must not go on in
// autocommit mode, where each later call would commit on its own.
bool SqliteStore::BatchLost() {
  if (!sqlite3_get_autocommit(db_)) return false;
  Refuse("the batch was rolled back by an earlier error");
  return true;
}

bool SqliteStore::AddRoom(const RoomRow& room) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  if (!Prepare("INSERT INTO rooms (id, name, gm_token_hash, invite_token_hash,"
               " closed, created) VALUES (?, ?, ?, ?, ?, ?)")
           .Bind(room.id, room.name, room.gm_token_hash, room.invite_token_hash,
                 room.closed, room.created)
           .Done()) {
    return Fail("adding a room");
  }
  return tx.Commit();
}

RoomRow SqliteStore::RoomFrom(Query& q) {
  RoomRow room;
  room.id = q.ColumnText(0);
  room.name = q.ColumnText(1);
  room.gm_token_hash = q.ColumnText(2);
  room.invite_token_hash = q.ColumnText(3);
  room.closed = q.ColumnInt(4) != 0;
  room.created = q.ColumnInt(5);
  return room;
}

std::optional<RoomRow> SqliteStore::FindRoom(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  Query q = Prepare(
      "SELECT id, name, gm_token_hash, invite_token_hash, closed, created"
      " FROM rooms WHERE id = ?");
  switch (q.Bind(id).Step()) {
    case SQLITE_ROW:
      return RoomFrom(q);
    case SQLITE_DONE:
      return std::nullopt;
    default:
      Fail("finding a room");
      return std::nullopt;
  }
}

std::vector<RoomRow> SqliteStore::AllRooms() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RoomRow> rooms;
  Query q = Prepare(
      "SELECT id, name, gm_token_hash, invite_token_hash, closed, created"
      " FROM rooms ORDER BY rowid");
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) rooms.push_back(RoomFrom(q));
  if (rc != SQLITE_DONE) Fail("listing rooms");
  return rooms;
}

int64_t SqliteStore::CountRooms() {
  std::lock_guard<std::mutex> lock(mu_);
  Query q = Prepare("SELECT count(*) FROM rooms");
  if (q.Step() != SQLITE_ROW) {
    Fail("counting rooms");
    return 0;
  }
  return q.ColumnInt(0);
}

bool SqliteStore::AddMember(const MemberRow& member) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return false;
  // One statement: the room is open when the member is added, not just
  // when it was looked at.
  if (!Prepare(
           "INSERT INTO members (id, room, name, token_hash, removed,"
           " joined, client_seed) SELECT ?, ?, ?, ?, ?, ?, ?"
           " WHERE EXISTS (SELECT 1 FROM rooms WHERE id = ? AND closed = 0)")
           .Bind(member.id, member.room, member.name, member.token_hash,
                 member.removed, member.joined, member.client_seed,
                 member.room)
           .Done()) {
    return Fail("adding a member");
  }
  if (sqlite3_changes(db_) != 1) {
    return Refuse("adding a member: no such open room");
  }
  return tx.Commit();
}

MemberRow SqliteStore::MemberFrom(Query& q) {
  MemberRow member;
  member.id = q.ColumnText(0);
  member.room = q.ColumnText(1);
  member.name = q.ColumnText(2);
  member.token_hash = q.ColumnText(3);
  member.removed = q.ColumnInt(4) != 0;
  member.joined = q.ColumnInt(5);
  member.client_seed = q.ColumnText(6);
  member.next_commit_seq = q.ColumnInt(8);
  // A member without a next seed has none stored: left zero.
  if (member.next_commit_seq != 0) {
    FromBytes(q.ColumnBlob(7), &member.next_server_seed);
  }
  return member;
}

std::vector<MemberRow> SqliteStore::Members(const std::string& room) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<MemberRow> members;
  Query q = Prepare(
      "SELECT id, room, name, token_hash, removed, joined, client_seed,"
      " next_server_seed, next_commit_seq FROM members WHERE room = ?"
      " ORDER BY rowid");
  q.Bind(room);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) members.push_back(MemberFrom(q));
  if (rc != SQLITE_DONE) Fail("listing members");
  return members;
}

int64_t SqliteStore::Append(EventRow* event, const Change& change) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open() || !AppendLocked(event, change) || !tx.Commit()) {
    event->seq = 0;
    return 0;
  }
  return event->seq;
}

// The checks first, then the event, then what it changed, in one
// transaction: any step that fails returns false and the caller's
// Transaction rolls every step back.
bool SqliteStore::AppendLocked(EventRow* appended, const Change& change) {
  const EventRow& event = *appended;
  {
    Query q = Prepare("SELECT closed FROM rooms WHERE id = ?");
    int rc = q.Bind(event.room).Step();
    if (rc == SQLITE_DONE) return Refuse("appending: no such room");
    if (rc != SQLITE_ROW) return Fail("appending: reading the room");
    if (q.ColumnInt(0) != 0) return Refuse("appending: the room is closed");
  }
  if (change.lease && !LeaseStands(event.member, *change.lease)) return false;
  // What only a run still running may do; a seed is revealed after the
  // run's last line, or when it ends for another reason.
  const bool runs_on = !change.fed_line.empty() || change.run_ended ||
                       change.new_seed.has_value();
  const bool seeds_member = change.next_seed || change.client_seed;
  const bool touches_run = runs_on || change.reveal_seed;
  if (!event.member.empty()) {
    Query q = Prepare("SELECT removed FROM members WHERE id = ? AND room = ?");
    int rc = q.Bind(event.member, event.room).Step();
    if (rc == SQLITE_DONE) {
      return Refuse("appending: no such member in the room");
    }
    if (rc != SQLITE_ROW) return Fail("appending: reading the member");
    // A removed member does nothing more; the game master may still reveal
    // what they rolled in secret.
    bool own_act = (event.kind != EventRow::Kind::kReveal &&
                    event.kind != EventRow::Kind::kSeedReveal) ||
                   !change.files.empty() || runs_on || seeds_member ||
                   change.remove_member;
    if (q.ColumnInt(0) != 0 && own_act) {
      return Refuse("appending: the member was removed");
    }
  } else if (!change.files.empty() || change.remove_member || seeds_member) {
    return Refuse("appending: files, seeds or a removal without a member");
  }
  if (touches_run) {
    Query q = Prepare("SELECT ended FROM runs WHERE id = ? AND member = ?");
    int rc = q.Bind(change.run_id, event.member).Step();
    if (rc == SQLITE_DONE) {
      return Refuse("appending: no such run of the member");
    }
    if (rc != SQLITE_ROW) return Fail("appending: reading the run");
    if (runs_on && q.ColumnInt(0) != 0) {
      return Refuse("appending: the run has ended");
    }
  }
  // The room's last event: the seq follows it, and the chain goes on from
  // its hash.
  fair::Bytes32 prev = fair::kChainStart;
  {
    Query q = Prepare(
        "SELECT seq, hash FROM events WHERE room = ? ORDER BY seq DESC"
        " LIMIT 1");
    int rc = q.Bind(event.room).Step();
    if (rc == SQLITE_ROW) {
      appended->seq = q.ColumnInt(0) + 1;
      if (!FromBytes(q.ColumnBlob(1), &prev)) {
        return Refuse("appending: the room's last event has no chain hash");
      }
    } else if (rc == SQLITE_DONE) {
      appended->seq = 1;
    } else {
      return Fail("appending: reading the last event");
    }
  }
  ChainEvent(appended, prev);
  if (!Prepare("INSERT INTO events (room, seq, kind, member, secret, line,"
               " output, output_cut, text, ref, time, run, commitment,"
               " client_seed, server_seed, prev, hash)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
           .Bind(event.room, event.seq, EventKindName(event.kind), event.member,
                 event.secret, event.line, event.output, event.output_cut,
                 event.text, event.ref, event.time, event.run, event.commitment,
                 event.client_seed, event.server_seed,
                 AsBlob{AsBytes(event.prev)}, AsBlob{AsBytes(event.hash)})
           .Done()) {
    return Fail("appending the event");
  }
  for (const auto& [name, file] : change.files) {
    if (!WriteFile(event.member, name, file)) return false;
  }
  if (!change.fed_line.empty() &&
      !Prepare("INSERT INTO run_lines (run, n, bytes, seq, output)"
               " SELECT ?, coalesce(max(n), 0) + 1, ?, ?, ? FROM run_lines"
               " WHERE run = ?")
           .Bind(change.run_id, AsBlob{change.fed_line}, event.seq,
                 AsBlob{change.fed_output}, change.run_id)
           .Done()) {
    return Fail("appending: writing the fed line");
  }
  if (change.new_seed) {
    const SeedRow& seed = *change.new_seed;
    if (!Prepare("INSERT INTO run_seeds (run, n, from_line, server_seed,"
                 " client_seed, commit_seq)"
                 " SELECT ?, coalesce(max(n), 0) + 1, ?, ?, ?, ? FROM run_seeds"
                 " WHERE run = ?")
             .Bind(change.run_id, static_cast<int64_t>(seed.from_line),
                   AsBlob{AsBytes(seed.server_seed)}, seed.client_seed,
                   seed.commit_seq, change.run_id)
             .Done()) {
      return Fail("appending: writing the seed");
    }
  }
  if (change.next_seed &&
      !Prepare("UPDATE members SET next_server_seed = ?, next_commit_seq = ?"
               " WHERE id = ?")
           .Bind(AsBlob{AsBytes(*change.next_seed)}, event.seq, event.member)
           .Done()) {
    return Fail("appending: writing the next seed");
  }
  if (change.client_seed &&
      !Prepare("UPDATE members SET client_seed = ?, next_commit_seq = ?"
               " WHERE id = ?")
           .Bind(*change.client_seed, event.seq, event.member)
           .Done()) {
    return Fail("appending: writing the client seed");
  }
  if (change.reveal_seed) {
    if (!Prepare("UPDATE run_seeds SET reveal_seq = ?"
                 " WHERE run = ? AND reveal_seq = 0")
             .Bind(event.seq, change.run_id)
             .Done()) {
      return Fail("appending: revealing the seed");
    }
    if (sqlite3_changes(db_) == 0) {
      return Refuse("appending: the run has no secret seed");
    }
  }
  if (change.run_ended && !Prepare("UPDATE runs SET ended = 1 WHERE id = ?")
                               .Bind(change.run_id)
                               .Done()) {
    return Fail("appending: ending the run");
  }
  if (change.remove_member &&
      !Prepare("UPDATE members SET removed = 1 WHERE id = ?")
           .Bind(event.member)
           .Done()) {
    return Fail("appending: removing the member");
  }
  if (change.close_room && !Prepare("UPDATE rooms SET closed = 1 WHERE id = ?")
                                .Bind(event.room)
                                .Done()) {
    return Fail("appending: closing the room");
  }
  return true;
}

// Appended bytes become the file's next part; a file written anew or
// removed loses its parts first.  An empty file is one empty part, so that
// it exists.  A file appended to many times is joined into one part now and
// then, so that reading it stays a few rows; joining every kMaxParts
// appends costs about a kMaxParts-th of the file per append.
bool SqliteStore::WriteFile(const std::string& member, const std::string& name,
                            const FileChange& file) {
  constexpr int64_t kMaxParts = 256;
  int64_t part = 1;
  if (file.kind == FileChange::Kind::kAppended) {
    Query q = Prepare(
        "SELECT coalesce(max(part), 0) + 1 FROM file_parts"
        " WHERE member = ? AND name = ?");
    if (q.Bind(member, AsBlob{name}).Step() != SQLITE_ROW) {
      return Fail("appending: reading a file");
    }
    part = q.ColumnInt(0);
  } else if (!Prepare("DELETE FROM file_parts WHERE member = ? AND name = ?")
                  .Bind(member, AsBlob{name})
                  .Done()) {
    return Fail("appending: writing a file");
  }
  if (file.kind == FileChange::Kind::kRemoved) return true;
  if (part > kMaxParts) {
    std::string whole;
    {
      Query q = Prepare(
          "SELECT bytes FROM file_parts WHERE member = ? AND name = ?"
          " ORDER BY part");
      q.Bind(member, AsBlob{name});
      int rc;
      while ((rc = q.Step()) == SQLITE_ROW) whole += q.ColumnBlob(0);
      if (rc != SQLITE_DONE) return Fail("appending: reading a file");
    }
    whole += file.bytes;
    return WriteFile(member, name, FileChange::Replaced(std::move(whole)));
  }
  if (!Prepare("INSERT INTO file_parts (member, name, part, bytes)"
               " VALUES (?, ?, ?, ?)")
           .Bind(member, AsBlob{name}, part, AsBlob{file.bytes})
           .Done()) {
    return Fail("appending: writing a file");
  }
  return true;
}

EventRow SqliteStore::EventFrom(Query& q) {
  EventRow event;
  event.room = q.ColumnText(0);
  event.seq = q.ColumnInt(1);
  event.kind = EventKindOf(q.ColumnText(2));
  event.member = q.ColumnText(3);
  event.secret = q.ColumnInt(4) != 0;
  event.line = q.ColumnText(5);
  event.output = q.ColumnText(6);
  event.output_cut = q.ColumnInt(7) != 0;
  event.text = q.ColumnText(8);
  event.ref = q.ColumnInt(9);
  event.time = q.ColumnInt(10);
  event.run = q.ColumnInt(11);
  event.commitment = q.ColumnText(12);
  event.client_seed = q.ColumnText(13);
  event.server_seed = q.ColumnText(14);
  // Left zero if missing: only a version-2 database being upgraded has
  // none, and the chain check of an export shows it.
  FromBytes(q.ColumnBlob(15), &event.prev);
  FromBytes(q.ColumnBlob(16), &event.hash);
  return event;
}

std::vector<EventRow> SqliteStore::EventsAfter(const std::string& room,
                                               int64_t after, int limit) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<EventRow> events;
  if (limit <= 0) return events;
  Query q = Prepare(
      "SELECT room, seq, kind, member, secret, line, output, output_cut,"
      " text, ref, time, run, commitment, client_seed, server_seed, prev,"
      " hash FROM events WHERE room = ? AND seq > ? ORDER BY seq LIMIT ?");
  q.Bind(room, after, limit);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) events.push_back(EventFrom(q));
  if (rc != SQLITE_DONE) Fail("reading events");
  return events;
}

int64_t SqliteStore::AddRun(const RunRow& run) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return 0;
  {
    Query q = Prepare("SELECT removed FROM members WHERE id = ?");
    int rc = q.Bind(run.member).Step();
    if (rc == SQLITE_DONE) {
      Refuse("adding a run: no such member");
      return 0;
    }
    if (rc != SQLITE_ROW) {
      Fail("adding a run: reading the member");
      return 0;
    }
    if (q.ColumnInt(0) != 0) {
      Refuse("adding a run: the member was removed");
      return 0;
    }
  }
  if (!Prepare("INSERT INTO runs (member, seed, start_time, ended, play_log,"
               " start_output) VALUES (?, 0, ?, ?, ?, ?)")
           .Bind(run.member, run.start_time, run.ended, run.play_log,
                 AsBlob{run.start_output})
           .Done()) {
    Fail("adding a run");
    return 0;
  }
  int64_t id = sqlite3_last_insert_rowid(db_);
  for (const auto& [name, bytes] : run.files_at_start) {
    if (!Prepare("INSERT INTO run_files_at_start (run, name, bytes)"
                 " VALUES (?, ?, ?)")
             .Bind(id, AsBlob{name}, AsBlob{bytes})
             .Done()) {
      Fail("adding a run: writing its files");
      return 0;
    }
  }
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const int64_t seq = i < run.line_seqs.size() ? run.line_seqs[i] : 0;
    const std::string_view output =
        i < run.line_outputs.size() ? run.line_outputs[i] : std::string_view();
    if (!Prepare("INSERT INTO run_lines (run, n, bytes, seq, output)"
                 " VALUES (?, ?, ?, ?, ?)")
             .Bind(id, static_cast<int64_t>(i + 1), AsBlob{run.lines[i]}, seq,
                   AsBlob{output})
             .Done()) {
      Fail("adding a run: writing its lines");
      return 0;
    }
  }
  int64_t n = 0;
  for (const SeedRow& seed : run.seeds) {
    if (!Prepare("INSERT INTO run_seeds (run, n, from_line, server_seed,"
                 " client_seed, commit_seq, reveal_seq)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?)")
             .Bind(id, ++n, static_cast<int64_t>(seed.from_line),
                   AsBlob{AsBytes(seed.server_seed)}, seed.client_seed,
                   seed.commit_seq, seed.reveal_seq)
             .Done()) {
      Fail("adding a run: writing its seeds");
      return 0;
    }
  }
  return tx.Commit() ? id : 0;
}

RunRow SqliteStore::RunFrom(Query& q) {
  RunRow run;
  run.id = q.ColumnInt(0);
  run.member = q.ColumnText(1);
  run.start_time = q.ColumnInt(2);
  run.ended = q.ColumnInt(3) != 0;
  run.play_log = q.ColumnText(4);
  run.start_output = q.ColumnBlob(5);
  return run;
}

bool SqliteStore::ReadRunParts(RunRow* run, bool whole) {
  {
    Query q = Prepare(
        "SELECT from_line, server_seed, client_seed, commit_seq, reveal_seq"
        " FROM run_seeds WHERE run = ? ORDER BY n");
    q.Bind(run->id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      SeedRow seed;
      seed.from_line = static_cast<std::size_t>(q.ColumnInt(0));
      if (!FromBytes(q.ColumnBlob(1), &seed.server_seed)) {
        return Refuse("reading a run's seeds: a seed is not 32 bytes");
      }
      seed.client_seed = q.ColumnText(2);
      seed.commit_seq = q.ColumnInt(3);
      seed.reveal_seq = q.ColumnInt(4);
      run->seeds.push_back(std::move(seed));
    }
    if (rc != SQLITE_DONE) return Fail("reading a run's seeds");
  }
  if (whole) {
    Query q = Prepare(
        "SELECT bytes, seq, output FROM run_lines WHERE run = ? ORDER BY n");
    q.Bind(run->id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      run->lines.push_back(q.ColumnBlob(0));
      run->line_seqs.push_back(q.ColumnInt(1));
      run->line_outputs.push_back(q.ColumnBlob(2));
    }
    if (rc != SQLITE_DONE) return Fail("reading a run's lines");
  } else {
    Query q = Prepare("SELECT bytes FROM run_lines WHERE run = ? ORDER BY n");
    q.Bind(run->id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) run->lines.push_back(q.ColumnBlob(0));
    if (rc != SQLITE_DONE) return Fail("reading a run's lines");
  }
  {
    Query q =
        Prepare("SELECT name, bytes FROM run_files_at_start WHERE run = ?");
    q.Bind(run->id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      run->files_at_start[q.ColumnBlob(0)] = q.ColumnBlob(1);
    }
    if (rc != SQLITE_DONE) return Fail("reading a run's files");
  }
  return true;
}

std::optional<RunRow> SqliteStore::LatestRun(const std::string& member) {
  std::lock_guard<std::mutex> lock(mu_);
  // One read transaction, so the run, its lines and its files are of the
  // same moment.
  Transaction tx(this, Transaction::Kind::kRead);
  if (!tx.open()) return std::nullopt;
  RunRow run;
  {
    Query q = Prepare(
        "SELECT id, member, start_time, ended, play_log, start_output"
        " FROM runs WHERE member = ? ORDER BY id DESC LIMIT 1");
    int rc = q.Bind(member).Step();
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      Fail("reading the latest run");
      return std::nullopt;
    }
    run = RunFrom(q);
  }
  if (!ReadRunParts(&run, false) || !tx.Commit()) return std::nullopt;
  return run;
}

bool SqliteStore::RoomRuns(const std::string& room,
                           std::vector<RunRow>* runs) {
  std::lock_guard<std::mutex> lock(mu_);
  runs->clear();
  Transaction tx(this, Transaction::Kind::kRead);
  if (!tx.open()) return false;
  {
    Query q = Prepare(
        "SELECT runs.id, runs.member, runs.start_time, runs.ended,"
        " runs.play_log, runs.start_output FROM runs"
        " JOIN members ON members.id = runs.member"
        " WHERE members.room = ? ORDER BY runs.id");
    q.Bind(room);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) runs->push_back(RunFrom(q));
    if (rc != SQLITE_DONE) return Fail("reading the room's runs");
  }
  for (RunRow& run : *runs) {
    if (!ReadRunParts(&run, true)) return false;
  }
  return tx.Commit();
}

std::map<std::string, std::string> SqliteStore::Files(
    const std::string& member) {
  std::lock_guard<std::mutex> lock(mu_);
  std::map<std::string, std::string> files;
  Query q = Prepare(
      "SELECT name, bytes FROM file_parts WHERE member = ?"
      " ORDER BY name, part");
  q.Bind(member);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    files[q.ColumnBlob(0)].append(q.ColumnBlob(1));
  }
  if (rc != SQLITE_DONE) {
    Fail("reading files");
    files.clear();
  }
  return files;
}

bool SqliteStore::LeaseStands(const std::string& member,
                              const RunLease& lease) {
  Query q = Prepare("SELECT holder, epoch FROM run_leases WHERE member = ?");
  const int rc = q.Bind(member).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    return Fail("appending: reading the run's lease");
  }
  if (rc == SQLITE_DONE || q.ColumnText(0) != lease.holder ||
      q.ColumnInt(1) != lease.epoch) {
    return Refuse("appending: the run's lease has gone to another process");
  }
  return true;
}

TableStore::LeaseTake SqliteStore::TakeLease(const std::string&,
                                             const std::string& member,
                                             const std::string& holder,
                                             int64_t ttl_ms, bool force,
                                             RunLease* lease) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return LeaseTake::kFailed;
  RunLease found;
  bool expired = true;
  {
    Query q = Prepare("SELECT holder, epoch, expires <= " NURUKA_NOW_MS
                      " FROM run_leases WHERE member = ?");
    const int rc = q.Bind(member).Step();
    if (rc == SQLITE_ROW) {
      found.holder = q.ColumnText(0);
      found.epoch = q.ColumnInt(1);
      expired = q.ColumnInt(2) != 0;
    } else if (rc != SQLITE_DONE) {
      Fail("reading a run's lease");
      return LeaseTake::kFailed;
    }
  }
  const LeaseTake result = DecideLease(found, expired, holder, force, lease);
  if (result == LeaseTake::kBusy) return result;
  if (!Prepare("INSERT INTO run_leases (member, holder, epoch, expires)"
               " VALUES (?, ?, ?, " NURUKA_NOW_MS " + ?)"
               " ON CONFLICT (member) DO UPDATE SET holder = excluded.holder,"
               " epoch = excluded.epoch, expires = excluded.expires")
           .Bind(member, lease->holder, lease->epoch, ttl_ms)
           .Done()) {
    Fail("writing a run's lease");
    return LeaseTake::kFailed;
  }
  return tx.Commit() ? result : LeaseTake::kFailed;
}

bool SqliteStore::RenewLeases(const std::string& holder, int64_t ttl_ms) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  return tx.open() &&
         (Prepare("UPDATE run_leases SET expires = " NURUKA_NOW_MS
                  " + ? WHERE holder = ?")
              .Bind(ttl_ms, holder)
              .Done() ||
          Fail("renewing the leases")) &&
         tx.Commit();
}

bool SqliteStore::ReleaseLease(const std::string& member,
                               const std::string& holder) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  return tx.open() &&
         (Prepare("UPDATE run_leases SET holder = '' WHERE member = ?"
                  " AND holder = ?")
              .Bind(member, holder)
              .Done() ||
          Fail("letting a lease go")) &&
         tx.Commit();
}

}  // namespace nuruka
