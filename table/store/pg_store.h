// PgStore: the TableStore kept in a PostgreSQL database, which several
// nuruka-table processes may share.  What every store promises is
// SqlStore's (sql_store.h); this file's dialect adds:
// - One order per room, whoever appends.  Append locks the room's row
//   before it reads the room's last event, so appends to one room from any
//   number of processes take seqs one after the other; and events are keyed
//   by (room, seq), so if two ever computed the same seq, the second would
//   fail instead of writing a duplicate.  AddMember and AddRun hold the
//   room's or member's row while they check it, so a close or a removal
//   committed by another process cannot slip in between.
// - Run leases shared between the processes: a member's run is run by the
//   holder of its lease (TableStore::TakeLease), by the database's clock.
//   An append under a lease holds the lease's row, so that a taker waits
//   for it.  A busy lease's holder is asked to let it go (kChannel), and a
//   holder that shows no sign of life (kLifeLockClass) loses it at once.
// - Every event appended is announced to the other processes (kChannel)
//   once committed, and so is who is connected to each room here.
// - Data sent and read in binary: texts, lines, files and file names come
//   back byte for byte.  What players typed and the bytes of files and
//   lines are bytea, since a text column takes neither a NUL byte nor
//   anything that is not UTF-8.
// - Durable commits as the server is configured (synchronous_commit; on by
//   default).
// - An empty database gets its tables under an advisory lock, so that two
//   servers started at once create them once.  The tables are those of
//   SqliteStore's version of the same number (sqlite_store.cc), with
//   PostgreSQL's types.
// - A connection found broken outside a batch is reset before the next
//   call.  last_error() never holds the connection string's password.
//
// Tested by every_store_test.cc and pg_store_test.cc.
#ifndef NURUKA_TABLE_STORE_PG_STORE_H_
#define NURUKA_TABLE_STORE_PG_STORE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "table/store/sql_store.h"

namespace nuruka {

class PgConnection;

// `conninfo` (a postgresql:// URI or key=value words) with its password,
// if it has one, replaced by "***": what may be shown or logged.
std::string RedactConnectionString(const std::string& conninfo);

// Whether `arg` names a PostgreSQL database (postgresql:// or postgres://).
bool IsPostgresUri(const std::string& arg);

class PgStore : public SqlStore {
 public:
  // The channel of the processes' notifications (LISTEN): "e PROCESS ROOM
  // SEQ KIND" once an event is committed, "r HOLDER MEMBER" to ask the
  // holder of a run's lease to let it go, "p PROCESS ROOM G MEMBERS" for
  // who is connected to the room at PROCESS (G "g" with the game master,
  // else "-"; MEMBERS comma-separated, "-" for none).  Ids are URL-safe,
  // never blank.
  static constexpr char kChannel[] = "nuruka_table";

  // A process's sign of life: while it runs, its listener's connection
  // holds the advisory lock (kLifeLockClass, LifeLockKey(process))
  // (pg_listener.h).  A busy lease whose holder's lock is free is taken at
  // once, without waiting for it to expire: the holder's connection has
  // ended, as when its process died.
  static constexpr int32_t kLifeLockClass = 0x6e75726b;
  static int32_t LifeLockKey(const std::string& process);

  // Connects to the database that `conninfo` names (a libpq connection
  // string), creating the tables if it has none.  On failure returns null
  // and says why in *error: the server cannot be reached, or the database
  // is another program's or of another version.  *error never holds the
  // password.
  static std::unique_ptr<PgStore> Open(const std::string& conninfo,
                                       std::string* error);

  // From now on every event appended is announced on kChannel, in the name
  // of `process` (the other processes' listeners wake on it: pg_listener.h),
  // a busy lease's holder is asked to let it go, and one that shows no sign
  // of life loses it.  Before, this store announces nothing.
  void Announce(const std::string& process);

 private:
  // Owns `connection`.
  explicit PgStore(PgConnection* connection);

  PgConnection* pg_;  // the base's connection
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_PG_STORE_H_
