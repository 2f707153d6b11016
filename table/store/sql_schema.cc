// SqlStore's tables: created in an empty database, upgraded from an
// earlier version step by step (SqlDialect::steps), all in the one
// transaction that checks the version.  Tested by every_store_test.cc
// (upgrades) and each dialect's own test (what is refused).
#include <string>
#include <vector>

#include "fair/fair.h"
#include "table/store/event_chain.h"
#include "table/store/sql_rows.h"
#include "table/store/sql_store.h"
#include "table/store/sql_transaction.h"

namespace nuruka {

bool SqlStore::CreateOrCheckTables(std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open() || (sql_.schema_lock != nullptr &&
                     !Exec(sql_.schema_lock, "locking the tables"))) {
    *error = last_error_;
    return false;
  }
  int64_t tables = -1;
  bool versioned = false;
  if (!Run(sql_.count_tables, SqlParams(), [&](const SqlRow& r) {
        tables = r.Int(0);
        versioned = r.Int(1) != 0;
      }) ||
      tables < 0) {
    Fail("reading the schema");
    *error = last_error_;
    return false;
  }
  // 0 stands for an empty database, -1 for a schema_version without a row.
  int64_t found = 0;
  if (versioned) {
    found = -1;
    if (!Run("SELECT version FROM schema_version", SqlParams(),
             [&found](const SqlRow& r) { found = r.Int(0); })) {
      Fail("reading the version");
      *error = last_error_;
      return false;
    }
  } else if (tables != 0) {
    *error =
        "not a nuruka-table database (it has tables, none of them "
        "schema_version)";
    return false;
  }
  if (!RunSchemaSteps(found, error)) return false;
  if (!tx.Commit()) {
    *error = last_error_;
    return false;
  }
  return true;
}

bool SqlStore::RunSchemaSteps(int64_t found, std::string* error) {
  const std::string doing =
      found == 0 ? "creating the tables"
                 : "upgrading from version " + std::to_string(found);
  int64_t version = found;
  while (version != kSchemaVersion) {
    const SqlSchemaStep* step = nullptr;
    for (std::size_t i = 0; i < sql_.n_steps; ++i) {
      if (sql_.steps[i].from == version) step = &sql_.steps[i];
    }
    if (step == nullptr) {
      *error = "the database is of version " + std::to_string(found) +
               "; this nuruka-table reads version " +
               std::to_string(kSchemaVersion);
      return false;
    }
    for (std::size_t i = 0; i < step->n; ++i) {
      if (!Exec(step->statements[i], doing.c_str())) {
        *error = last_error_;
        return false;
      }
    }
    if (step->link_events && !LinkAllEvents()) {
      *error = doing + ": " + last_error_;
      return false;
    }
    version = step->to;
  }
  if (found != version &&
      !Run(found == 0 ? "INSERT INTO schema_version (version) VALUES ($1)"
                      : "UPDATE schema_version SET version = $1",
           SqlParams(version))) {
    Fail((doing + ": writing the version").c_str());
    *error = last_error_;
    return false;
  }
  return true;
}

// For the tables of a version before the chain, or before its encoding
// changed: once only.  A secret line without a salt gets one, so that no
// one can test a guess against the new chain's seal of it.
bool SqlStore::LinkAllEvents() {
  std::vector<EventRow> events;
  if (!Run("SELECT " NURUKA_EVENT_COLUMNS " FROM events ORDER BY room, seq",
           SqlParams(),
           [&events](const SqlRow& r) { events.push_back(EventFrom(r)); })) {
    return Fail("reading the events");
  }
  fair::Bytes32 prev{};
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == 0 || events[i].room != events[i - 1].room) {
      prev = fair::kChainStart;
    }
    if (events[i].kind == EventRow::Kind::kLine && events[i].secret &&
        events[i].salt.empty()) {
      events[i].salt = fair::NewSalt();
    }
    LinkEvent(&events[i], prev);
    prev = events[i].hash;
    if (!Run("UPDATE events SET prev = $1, hash = $2, salt = $3"
             " WHERE room = $4 AND seq = $5",
             SqlParams(SqlBytes{AsBytes(events[i].prev)},
                       SqlBytes{AsBytes(events[i].hash)}, events[i].salt,
                       events[i].room, events[i].seq))) {
      return Fail("chaining the events");
    }
  }
  return true;
}

}  // namespace nuruka
