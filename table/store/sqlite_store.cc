#include "table/store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "table/store/sql_rows.h"

namespace nuruka {

// The connection, with its statements prepared once and kept.
class SqliteConnection final : public SqlConnection {
 public:
  SqliteConnection(sqlite3* db, int lock_fd) : db_(db), lock_fd_(lock_fd) {}
  ~SqliteConnection() override {
    for (auto& entry : statements_) sqlite3_finalize(entry.second.stmt);
    sqlite3_close(db_);
    if (lock_fd_ >= 0) close(lock_fd_);  // after the database is closed
  }

  sqlite3* db() { return db_; }
  void set_clock(std::function<int64_t()> now_ms) { clock_ = std::move(now_ms); }
  // Makes nuruka_now_ms() the store's clock, in SQL.
  bool AddClock();

  bool Run(const char* sql, const SqlParams& params, const SqlRowHandler& row,
           int64_t* changed) override;
  bool Exec(const char* sql) override {
    return Run(sql, SqlParams(), nullptr, nullptr);
  }
  TransactionState transaction() override {
    return sqlite3_get_autocommit(db_) ? TransactionState::kNone
                                       : TransactionState::kOpen;
  }
  std::string message() const override { return message_; }

 private:
  struct Statement {
    sqlite3_stmt* stmt;
    // For each value, $1 first, the index SQLite gave its name.
    std::vector<int> index;
  };
  class Row;

  // The statement for `sql`, a constant, prepared at its first use; null
  // (with message()) if it cannot be.
  Statement* Prepare(const char* sql);
  bool Bind(Statement* s, const SqlParams& params);
  bool Failed() {
    message_ = sqlite3_errmsg(db_);
    return false;
  }
  static void NowMs(sqlite3_context* context, int, sqlite3_value**);

  sqlite3* db_;       // owned
  int lock_fd_ = -1;  // the server's lock on the file (LockServer)
  std::unordered_map<const char*, Statement> statements_;  // owned
  std::string message_;
  std::function<int64_t()> clock_;  // null: the system's
};

class SqliteConnection::Row final : public SqlRow {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int64_t Int(int column) const override {
    return sqlite3_column_int64(stmt_, column);
  }
  // A TEXT's bytes or a BLOB's, read alike.
  std::string Bytes(int column) const override {
    const void* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::string()
                        : std::string(static_cast<const char*>(p),
                                      static_cast<std::size_t>(n));
  }

 private:
  sqlite3_stmt* stmt_;
};

SqliteConnection::Statement* SqliteConnection::Prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return &found->second;
  Statement s{nullptr, {}};
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s.stmt,
                         nullptr) != SQLITE_OK) {
    Failed();
    return nullptr;
  }
  // $1, $2, ... are names to SQLite, numbered in the order they first
  // appear in the text; a value is bound by its name.
  const int n = sqlite3_bind_parameter_count(s.stmt);
  for (int i = 1; i <= n; ++i) {
    const std::string name = "$" + std::to_string(i);
    s.index.push_back(sqlite3_bind_parameter_index(s.stmt, name.c_str()));
    if (s.index.back() == 0) {
      sqlite3_finalize(s.stmt);
      message_ = "a statement's parameters are not $1 to $" +
                 std::to_string(n);
      return nullptr;
    }
  }
  return &statements_.emplace(sql, std::move(s)).first->second;
}

// Strings are bound without a copy (SQLITE_STATIC: a member's files may be
// megabytes); Run clears the bindings before the strings can go.
bool SqliteConnection::Bind(Statement* s, const SqlParams& params) {
  using Type = SqlParams::Value::Type;
  const std::vector<SqlParams::Value>& values = params.values();
  if (values.size() != s->index.size()) {
    message_ = "a statement was given " + std::to_string(values.size()) +
               " values for " + std::to_string(s->index.size()) +
               " parameters";
    return false;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const SqlParams::Value& v = values[i];
    const int at = s->index[i];
    int rc = SQLITE_OK;
    if (v.type == Type::kInt) {
      rc = sqlite3_bind_int64(s->stmt, at, v.number);
    } else if (v.type != Type::kBytes) {
      rc = sqlite3_bind_text64(s->stmt, at, v.bytes.data(), v.bytes.size(),
                               SQLITE_STATIC, SQLITE_UTF8);
    } else if (v.bytes.empty()) {
      // An empty BLOB, never NULL.
      rc = sqlite3_bind_zeroblob(s->stmt, at, 0);
    } else {
      rc = sqlite3_bind_blob64(s->stmt, at, v.bytes.data(), v.bytes.size(),
                               SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) return Failed();
  }
  return true;
}

bool SqliteConnection::Run(const char* sql, const SqlParams& params,
                           const SqlRowHandler& row, int64_t* changed) {
  Statement* s = Prepare(sql);
  if (s == nullptr) return false;
  bool ok = Bind(s, params);
  if (ok) {
    int rc;
    while ((rc = sqlite3_step(s->stmt)) == SQLITE_ROW) {
      if (row) row(Row(s->stmt));
    }
    ok = rc == SQLITE_DONE || Failed();
  }
  if (ok && changed != nullptr) *changed = sqlite3_changes64(db_);
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  return ok;
}

void SqliteConnection::NowMs(sqlite3_context* context, int, sqlite3_value**) {
  auto* c = static_cast<SqliteConnection*>(sqlite3_user_data(context));
  const int64_t now =
      c->clock_ ? c->clock_()
                : std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  sqlite3_result_int64(context, now);
}

bool SqliteConnection::AddClock() {
  // Direct only: nothing stored in the file may call it.
  return sqlite3_create_function_v2(db_, "nuruka_now_ms", 0,
                                    SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                    NowMs, nullptr, nullptr,
                                    nullptr) == SQLITE_OK ||
         Failed();
}

namespace {

// Data that must not be lost is worth a little waiting: a checkpoint or a
// backup tool may hold the file for a moment.
constexpr int kBusyMilliseconds = 5000;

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

// The events of version 5, under `name`: created so, or copied into when an
// earlier database is upgraded, since a CHECK cannot be changed in place.
#define NURUKA_EVENTS_TABLE(name)                                          \
  "CREATE TABLE " name " ("                                                \
  " room TEXT NOT NULL REFERENCES rooms(id),"                              \
  " seq INTEGER NOT NULL CHECK (seq > 0),"                                 \
  " kind TEXT NOT NULL CHECK (kind IN"                                     \
  "  ('join', 'line', 'reveal', 'remove', 'close', 'run_start',"           \
  "   'seed_commit', 'seed_reveal', 'seed_client')),"                      \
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
  " salt TEXT NOT NULL DEFAULT '',"                                        \
  " files TEXT NOT NULL DEFAULT '',"                                       \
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
// the store's clock (nuruka_now_ms()).
constexpr char kCreateRunLeases[] =
    "CREATE TABLE run_leases ("
    " member TEXT PRIMARY KEY NOT NULL,"
    " holder TEXT NOT NULL,"
    " epoch INTEGER NOT NULL,"
    " expires INTEGER NOT NULL)";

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
// (SqlSchemaStep::link_events).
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

// From version 4, before sealed secrets and signed runs: the events take
// the seed_client kind, a secret line's salt and a run's files digest;
// seeds may key one line.  Every room is chained again by the new encoding
// (fair/chain.h), and each secret line gets a salt.
const char* const kFromVersion4[] = {
    NURUKA_EVENTS_TABLE("events_v5"),
    "INSERT INTO events_v5 (room, seq, kind, member, secret, line, output,"
    " output_cut, text, ref, time, run, commitment, client_seed, server_seed,"
    " prev, hash) SELECT room, seq, kind, member, secret, line, output,"
    " output_cut, text, ref, time, run, commitment, client_seed, server_seed,"
    " prev, hash FROM events",
    "DROP TABLE events",
    "ALTER TABLE events_v5 RENAME TO events",
    "ALTER TABLE run_seeds ADD COLUMN one_line INTEGER NOT NULL DEFAULT 0",
};

#undef NURUKA_EVENTS_TABLE

const SqlSchemaStep kSteps[] = {
    {0, 4, kCreateTables, std::size(kCreateTables), false},
    {1, 2, kFromVersion1, std::size(kFromVersion1), false},
    {2, 3, kFromVersion2, std::size(kFromVersion2), true},
    {3, 4, kFromVersion3, std::size(kFromVersion3), false},
    {4, 5, kFromVersion4, std::size(kFromVersion4), true},
};

// One process per file, holding SQLite's write lock for every write: no
// row needs a lock of its own.
constexpr char kRoom[] = "SELECT closed FROM rooms WHERE id = $1";

const SqlDialect kSqlite = {
    "BEGIN IMMEDIATE",
    "BEGIN",
    false,
    "SELECT " NURUKA_ROOM_COLUMNS " FROM rooms ORDER BY rowid",
    "SELECT " NURUKA_MEMBER_COLUMNS " FROM members WHERE room = $1"
    " ORDER BY rowid",
    kRoom,
    "SELECT removed FROM members WHERE id = $1",
    kRoom,
    "SELECT holder, epoch FROM run_leases WHERE member = $1",
    "INSERT INTO run_leases (member, holder, epoch, expires)"
    " VALUES ($1, '', 0, 0) ON CONFLICT (member) DO NOTHING",
    "SELECT holder, epoch, expires <= nuruka_now_ms() FROM run_leases"
    " WHERE member = $1",
    "UPDATE run_leases SET holder = $2, epoch = $3,"
    " expires = nuruka_now_ms() + $4 WHERE member = $1",
    "UPDATE run_leases SET expires = nuruka_now_ms() + $2 WHERE holder = $1",
    nullptr,
    "SELECT count(*), count(CASE name WHEN 'schema_version' THEN 1 END)"
    " FROM sqlite_schema WHERE type = 'table'",
    kSteps,
    std::size(kSteps),
};

bool InMemory(const std::string& path) {
  return path == ":memory:" || path.empty() || path.rfind("file:", 0) == 0;
}

// Creates the file, if there is none, readable and writable by its owner
// only; SQLite gives its -wal and -shm files the same mode.  An error is
// left for sqlite3_open_v2 to report.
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

SqliteStore::SqliteStore(SqliteConnection* connection)
    : SqlStore(std::unique_ptr<SqlConnection>(connection), kSqlite),
      sqlite_(connection) {}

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
  auto* connection = new SqliteConnection(db, lock_fd);
  SqliteConnection& c = *connection;
  std::unique_ptr<SqliteStore> store(new SqliteStore(connection));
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
    if (!c.Exec(pragma)) {
      *error = path + ": " + pragma + ": " + c.message();
      return nullptr;
    }
  }
  if (!c.AddClock()) {
    *error = path + ": " + c.message();
    return nullptr;
  }
  // The first statement that touches the file: where a file that is no
  // database shows, or another program that holds it.
  std::string mode;
  if (!c.Run("PRAGMA journal_mode = WAL", SqlParams(),
             [&mode](const SqlRow& r) { mode = r.Bytes(0); }, nullptr)) {
    *error = path + ": journal_mode: " + c.message();
    if (sqlite3_errcode(db) == SQLITE_BUSY) {
      *error += " (is another program using it?)";
    }
    return nullptr;
  }
  if (mode != "wal" && mode != "memory") {
    *error =
        path + ": cannot keep a write-ahead log (journal mode " + mode + ")";
    return nullptr;
  }
  if (!store->CreateOrCheckTables(error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  return store;
}

void SqliteStore::SetLeaseClock(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex());
  sqlite_->set_clock(std::move(now_ms));
}

bool SqliteStore::CopyTo(SqliteStore* to) {
  std::scoped_lock lock(mutex(), to->mutex());
  sqlite3_backup* backup =
      sqlite3_backup_init(to->sqlite_->db(), "main", sqlite_->db(), "main");
  if (backup == nullptr) return false;
  const int rc = sqlite3_backup_step(backup, -1);
  return sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE;
}

}  // namespace nuruka
