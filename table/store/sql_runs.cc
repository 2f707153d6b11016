// SqlStore's runs and files: a run added whole, read back with its seeds,
// lines and files at start, and a member's files now.  Tested by
// every_store_test.cc.
#include <cstddef>
#include <string_view>
#include <utility>

#include "table/store/sql_rows.h"
#include "table/store/sql_store.h"
#include "table/store/sql_transaction.h"

namespace nuruka {

// Returns the new run's id, or 0 on any failure. Every early return leaves tx uncommitted, so rows
// already inserted go back with it.
int64_t SqlStore::AddRun(const RunRow& run) {
  std::lock_guard<std::mutex> lock(mu_);
  Transaction tx(this, Transaction::Kind::kWrite);
  if (!tx.open()) return 0;
  // The member's row is held until the commit (SqlDialect::member_for_run),
  // so that a removal waits for the run or is seen here.
  std::optional<bool> removed;
  // `removed` stays empty when no row matches. That is how the "no such member" case below is told
  // apart from a removed member.
  if (!Run(sql_.member_for_run, SqlParams(run.member),
           [&removed](const SqlRow& r) { removed = r.Int(0) != 0; })) {
    Fail("adding a run: reading the member");
    return 0;
  }
  if (!removed) {
    Refuse("adding a run: no such member");
    return 0;
  }
  if (*removed) {
    Refuse("adding a run: the member was removed");
    return 0;
  }
  int64_t id = 0;
  // The id comes from RETURNING. An id of 0 is treated as a failure as well, since 0 is this
  // method's failure value.
  if (!Run("INSERT INTO runs (member, seed, start_time, ended, play_log,"
           " start_output) VALUES ($1, 0, $2, $3, $4, $5) RETURNING id",
           SqlParams(run.member, run.start_time, run.ended, run.play_log,
                     SqlBytes{run.start_output}),
           [&id](const SqlRow& r) { id = r.Int(0); }) ||
      id == 0) {
    Fail("adding a run");
    return 0;
  }
  for (const auto& [name, bytes] : run.files_at_start) {
    if (!Run("INSERT INTO run_files_at_start (run, name, bytes)"
             " VALUES ($1, $2, $3)",
             SqlParams(id, SqlBytes{name}, SqlBytes{bytes}))) {
      Fail("adding a run: writing its files");
      return 0;
    }
  }
  // Lines are numbered from 1. line_seqs and line_outputs may be shorter than lines. For example,
  // lines {a, b, c} with line_seqs {7} store seqs 7, 0, 0 and, with no outputs, three empty
  // outputs.
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const int64_t seq = i < run.line_seqs.size() ? run.line_seqs[i] : 0;
    const std::string_view output =
        i < run.line_outputs.size() ? run.line_outputs[i] : std::string_view();
    if (!Run("INSERT INTO run_lines (run, n, bytes, seq, output)"
             " VALUES ($1, $2, $3, $4, $5)",
             SqlParams(id, static_cast<int64_t>(i + 1), SqlBytes{run.lines[i]},
                       seq, SqlBytes{output}))) {
      Fail("adding a run: writing its lines");
      return 0;
    }
  }
  int64_t n = 0;
  // Seeds are numbered 1, 2, ... in vector order. ReadRunParts's ORDER BY n gives back that same
  // order.
  for (const SeedRow& seed : run.seeds) {
    if (!Run("INSERT INTO run_seeds (run, n, from_line, server_seed,"
             " client_seed, commit_seq, reveal_seq, one_line)"
             " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
             SqlParams(id, ++n, static_cast<int64_t>(seed.from_line),
                       SqlBytes{AsBytes(seed.server_seed)},
                       SqlUserText{seed.client_seed}, seed.commit_seq,
                       seed.reveal_seq, seed.one_line))) {
      Fail("adding a run: writing its seeds");
      return 0;
    }
  }
  return tx.Commit() ? id : 0;
}

// Appends to run's seeds, lines and files without clearing them, so `run` should hold none yet.
// `whole` also reads each line's seq and output.
bool SqlStore::ReadRunParts(RunRow* run, bool whole) {
  bool seeds_whole = true;
  if (!Run("SELECT from_line, server_seed, client_seed, commit_seq,"
           " reveal_seq, one_line FROM run_seeds WHERE run = $1 ORDER BY n",
           SqlParams(run->id), [&](const SqlRow& r) {
             SeedRow seed;
             seed.from_line = static_cast<std::size_t>(r.Int(0));
             // FromBytes runs for every row, and `&& seeds_whole` keeps any earlier false. One bad
             // seed among three still ends in the refusal below, but only after all rows are read.
             seeds_whole = FromBytes(r.Bytes(1), &seed.server_seed) &&
                           seeds_whole;
             seed.client_seed = r.Bytes(2);
             seed.commit_seq = r.Int(3);
             seed.reveal_seq = r.Int(4);
             seed.one_line = r.Int(5) != 0;
             run->seeds.push_back(std::move(seed));
           })) {
    return Fail("reading a run's seeds");
  }
  if (!seeds_whole) {
    return Refuse("reading a run's seeds: a seed is not 32 bytes");
  }
  const bool read =
      whole ? Run("SELECT bytes, seq, output FROM run_lines WHERE run = $1"
                  " ORDER BY n",
                  SqlParams(run->id),
                  [run](const SqlRow& r) {
                    run->lines.push_back(r.Bytes(0));
                    run->line_seqs.push_back(r.Int(1));
                    run->line_outputs.push_back(r.Bytes(2));
                  })
            : Run("SELECT bytes FROM run_lines WHERE run = $1 ORDER BY n",
                  SqlParams(run->id), [run](const SqlRow& r) {
                    run->lines.push_back(r.Bytes(0));
                  });
  if (!read) return Fail("reading a run's lines");
  if (!Run("SELECT name, bytes FROM run_files_at_start WHERE run = $1",
           SqlParams(run->id), [run](const SqlRow& r) {
             // If two rows share a name, the later one read replaces the earlier.
             run->files_at_start[r.Bytes(0)] = r.Bytes(1);
           })) {
    return Fail("reading a run's files");
  }
  return true;
}

// Returns nullopt both when the member has no run and on any failure.
std::optional<RunRow> SqlStore::LatestRun(const std::string& member) {
  std::lock_guard<std::mutex> lock(mu_);
  // One transaction, so the run, its lines and its files are of the same
  // moment.
  Transaction tx(this, Transaction::Kind::kRead);
  if (!tx.open()) return std::nullopt;
  std::optional<RunRow> run;
  if (!Run("SELECT " NURUKA_RUN_COLUMNS " FROM runs WHERE member = $1"
           " ORDER BY id DESC LIMIT 1",
           SqlParams(member), [&run](const SqlRow& r) { run = RunFrom(r); })) {
    Fail("reading the latest run");
    return std::nullopt;
  }
  // Reads the parts without the lines' seqs and outputs.
  if (!run || !ReadRunParts(&*run, false) || !tx.Commit()) return std::nullopt;
  return run;
}

bool SqlStore::RoomRuns(const std::string& room, std::vector<RunRow>* runs) {
  std::lock_guard<std::mutex> lock(mu_);
  // Cleared first, so the result never mixes with what the caller passed in.
  runs->clear();
  Transaction tx(this, Transaction::Kind::kRead);
  if (!tx.open()) return false;
  if (!Run("SELECT " NURUKA_RUN_COLUMNS " FROM runs"
           " JOIN members ON members.id = runs.member"
           " WHERE members.room = $1 ORDER BY runs.id",
           SqlParams(room),
           [runs](const SqlRow& r) { runs->push_back(RunFrom(r)); })) {
    return Fail("reading the room's runs");
  }
  // Every run's parts are read in the same read transaction as the list, so all runs reflect one
  // moment.
  for (RunRow& run : *runs) {
    if (!ReadRunParts(&run, true)) return false;
  }
  return tx.Commit();
}

// An empty map means either no files or a failure; the two cannot be told apart.
std::map<std::string, std::string> SqlStore::Files(const std::string& member) {
  std::lock_guard<std::mutex> lock(mu_);
  std::map<std::string, std::string> files;
  Transaction tx(this, Transaction::Kind::kOne);
  if (!tx.open()) return files;
  if (!Run("SELECT name, bytes FROM file_parts WHERE member = $1"
           " ORDER BY name, part",
           SqlParams(member), [&files](const SqlRow& r) {
             // ORDER BY name, part concatenates each file's parts in part order, rebuilding what
             // WriteFile split. An empty file, kept as one empty part, still appears with an empty
             // value.
             files[r.Bytes(0)].append(r.Bytes(1));
           })) {
    Fail("reading files");
    // Rows read before the failure are dropped, so a partial file is never returned.
    files.clear();
  }
  if (!tx.Commit()) files.clear();
  return files;
}

}  // namespace nuruka
