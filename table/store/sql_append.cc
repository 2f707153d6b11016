// SqlStore's Append: reads what PlanAppend needs, inside the transaction,
// and runs the writes it plans.  Tested by every_store_test.cc (and the
// decision by append_plan_test.cc).
#include <utility>

#include "table/store/append_plan.h"
#include "table/store/sql_rows.h"
#include "table/store/sql_store.h"
#include "table/store/sql_transaction.h"

namespace nuruka {

int64_t SqlStore::Append(EventRow* event, const Change& change) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open() || !AppendLocked(event, change) || !tx.Commit()) {
    event->seq = 0;
    return 0;
  }
  return event->seq;
}

// Any step that fails returns false, and the caller's Transaction rolls
// every step back.
bool SqlStore::AppendLocked(EventRow* event, const Change& change) {
  AppendFacts facts;
  if (!ReadAppendFacts(*event, change, &facts)) return false;
  AppendPlan plan = PlanAppend(facts, *event, change);
  if (!plan.refusal.empty()) return Refuse(plan.refusal.c_str());
  for (const AppendWrite& write : plan.writes) {
    if (!RunAppendWrite(write, plan, change)) return false;
  }
  *event = std::move(plan.event);
  return true;
}

// The room's row first, which, where several processes share the store,
// orders the room's appends (SqlDialect::room_for_append).
bool SqlStore::ReadAppendFacts(const EventRow& event, const Change& change,
                               AppendFacts* facts) {
  const AppendReads reads = ReadsFor(event, change);
  if (!Run(sql_.room_for_append, SqlParams(event.room),
           [facts](const SqlRow& r) { facts->room_closed = r.Int(0) != 0; })) {
    return Fail("appending: reading the room");
  }
  if (reads.lease &&
      !Run(sql_.lease_for_append, SqlParams(event.member),
           [facts](const SqlRow& r) {
             facts->lease = RunLease{r.Bytes(0), r.Int(1)};
           })) {
    return Fail("appending: reading the run's lease");
  }
  if (reads.member &&
      !Run("SELECT removed FROM members WHERE id = $1 AND room = $2",
           SqlParams(event.member, event.room), [facts](const SqlRow& r) {
             facts->member_removed = r.Int(0) != 0;
           })) {
    return Fail("appending: reading the member");
  }
  if (reads.run &&
      !Run("SELECT ended FROM runs WHERE id = $1 AND member = $2",
           SqlParams(change.run_id, event.member),
           [facts](const SqlRow& r) { facts->run_ended = r.Int(0) != 0; })) {
    return Fail("appending: reading the run");
  }
  if (!Run("SELECT seq, hash FROM events WHERE room = $1"
           " ORDER BY seq DESC LIMIT 1",
           SqlParams(event.room), [facts](const SqlRow& r) {
             facts->last_seq = r.Int(0);
             facts->last_hash = r.Bytes(1);
           })) {
    return Fail("appending: reading the last event");
  }
  return true;
}

bool SqlStore::RunAppendWrite(const AppendWrite& write, const AppendPlan& plan,
                              const Change& change) {
  const EventRow& e = plan.event;
  using Kind = AppendWrite::Kind;
  switch (write.kind) {
    case Kind::kEvent:
      return Run("INSERT INTO events (room, seq, kind, member, secret, line,"
                 " output, output_cut, text, ref, time, run, commitment,"
                 " client_seed, server_seed, prev, hash, salt, files) VALUES"
                 " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13,"
                 " $14, $15, $16, $17, $18, $19)",
                 SqlParams(e.room, e.seq, EventKindName(e.kind), e.member,
                           e.secret, SqlUserText{e.line},
                           SqlUserText{e.output}, e.output_cut,
                           SqlUserText{e.text}, e.ref, e.time, e.run,
                           e.commitment, SqlUserText{e.client_seed},
                           e.server_seed, SqlBytes{AsBytes(e.prev)},
                           SqlBytes{AsBytes(e.hash)}, e.salt, e.files)) ||
             Fail("appending the event");
    case Kind::kFile:
      return WriteFile(e.member, write.file, change.files.at(write.file));
    case Kind::kFedLine:
      return Run("INSERT INTO run_lines (run, n, bytes, seq, output)"
                 " SELECT $1, coalesce(max(n), 0) + 1, $2, $3, $4"
                 " FROM run_lines WHERE run = $1",
                 SqlParams(change.run_id, SqlBytes{change.fed_line}, e.seq,
                           SqlBytes{change.fed_output})) ||
             Fail("appending: writing the fed line");
    case Kind::kNewSeed: {
      const SeedRow& seed = *change.new_seed;
      return Run("INSERT INTO run_seeds (run, n, from_line, server_seed,"
                 " client_seed, commit_seq, one_line)"
                 " SELECT $1, coalesce(max(n), 0) + 1, $2, $3, $4, $5, $6"
                 " FROM run_seeds WHERE run = $1",
                 SqlParams(change.run_id, static_cast<int64_t>(seed.from_line),
                           SqlBytes{AsBytes(seed.server_seed)},
                           SqlUserText{seed.client_seed}, seed.commit_seq,
                           seed.one_line)) ||
             Fail("appending: writing the seed");
    }
    case Kind::kNextSeed:
      // A new commitment waits for a client seed given after it.
      return Run("UPDATE members SET next_server_seed = $1,"
                 " next_commit_seq = $2, client_seed = '' WHERE id = $3",
                 SqlParams(SqlBytes{AsBytes(*change.next_seed)}, e.seq,
                           e.member)) ||
             Fail("appending: writing the next seed");
    case Kind::kClientSeed:
      return Run("UPDATE members SET client_seed = $1 WHERE id = $2",
                 SqlParams(SqlUserText{*change.client_seed}, e.member)) ||
             Fail("appending: writing the client seed");
    case Kind::kRevealSeed: {
      int64_t changed = 0;
      // The seed whose commitment the event names: the run's own, or a
      // secret line's.
      // An event that names none reveals the run's own.
      if (!Run("UPDATE run_seeds SET reveal_seq = $1"
               " WHERE run = $2 AND reveal_seq = 0 AND ((one_line = 0"
               " AND $4 = '') OR commit_seq IN (SELECT seq FROM events"
               " WHERE room = $3 AND kind = 'seed_commit'"
               " AND commitment = $4))",
               SqlParams(e.seq, change.run_id, e.room, e.commitment), nullptr,
               &changed)) {
        return Fail("appending: revealing the seed");
      }
      return changed != 0 || Refuse(kNoSecretSeed);
    }
    case Kind::kEndRun:
      return Run("UPDATE runs SET ended = 1 WHERE id = $1",
                 SqlParams(change.run_id)) ||
             Fail("appending: ending the run");
    case Kind::kRemoveMember:
      return Run("UPDATE members SET removed = 1 WHERE id = $1",
                 SqlParams(e.member)) ||
             Fail("appending: removing the member");
    case Kind::kCloseRoom:
      return Run("UPDATE rooms SET closed = 1 WHERE id = $1",
                 SqlParams(e.room)) ||
             Fail("appending: closing the room");
    case Kind::kAnnounce:
      // Heard by the other processes once the event is committed, never
      // before, and not at all if it is rolled back.
      return conn_->AnnounceEvent(e) || Fail("appending: announcing the event");
  }
  return Refuse("appending: a write of no known kind");
}

// Appended bytes become the file's next part; a file written anew or
// removed loses its parts first.  An empty file is one empty part, so that
// it exists.  A file appended to many times is joined into one part now and
// then, so that reading it stays a few rows; joining every kMaxParts
// appends costs about a kMaxParts-th of the file per append.
bool SqlStore::WriteFile(const std::string& member, const std::string& name,
                         const FileChange& file) {
  constexpr int64_t kMaxParts = 256;
  int64_t part = 1;
  if (file.kind == FileChange::Kind::kAppended) {
    if (!Run("SELECT coalesce(max(part), 0) + 1 FROM file_parts"
             " WHERE member = $1 AND name = $2",
             SqlParams(member, SqlBytes{name}),
             [&part](const SqlRow& r) { part = r.Int(0); })) {
      return Fail("appending: reading a file");
    }
  } else if (!Run("DELETE FROM file_parts WHERE member = $1 AND name = $2",
                  SqlParams(member, SqlBytes{name}))) {
    return Fail("appending: writing a file");
  }
  if (file.kind == FileChange::Kind::kRemoved) return true;
  if (part > kMaxParts) {
    std::string whole;
    if (!Run("SELECT bytes FROM file_parts WHERE member = $1 AND name = $2"
             " ORDER BY part",
             SqlParams(member, SqlBytes{name}),
             [&whole](const SqlRow& r) { whole += r.Bytes(0); })) {
      return Fail("appending: reading a file");
    }
    whole += file.bytes;
    return WriteFile(member, name, FileChange::Replaced(std::move(whole)));
  }
  return Run("INSERT INTO file_parts (member, name, part, bytes)"
             " VALUES ($1, $2, $3, $4)",
             SqlParams(member, SqlBytes{name}, part, SqlBytes{file.bytes})) ||
         Fail("appending: writing a file");
}

}  // namespace nuruka
