// TableStore: where nuruka-table keeps its rooms, as rows that outlive the
// process.  What a member saw is committed here before it is sent
// (room_service.h), and a restarted server rebuilds every room from here.
//
// An interface, with two stores behind it, both one SqlStore
// (sql_store.h) in two dialects: SQLite (sqlite_store.h), for one process,
// and PostgreSQL (pg_store.h), which several processes share.  Every
// method is one transaction, or, between Begin() and Commit(), part of the
// batch's one transaction; none is called from two threads at once.
// Tokens arrive here only as hashes (tokens.h); texts are UTF-8 except the
// CP932 bytes of lines and files, which are kept exactly.
#ifndef NURUKA_TABLE_STORE_STORE_H_
#define NURUKA_TABLE_STORE_STORE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fair/fair.h"
#include "platform/memory_files.h"

namespace nuruka {

struct RoomRow {
  std::string id;    // random, URL-safe
  std::string name;  // UTF-8
  std::string gm_token_hash;
  std::string invite_token_hash;
  bool closed = false;
  int64_t created = 0;  // seconds since the epoch
};

struct MemberRow {
  std::string id;  // random, URL-safe; unique in the store
  std::string room;
  std::string name;  // UTF-8
  std::string token_hash;
  bool removed = false;
  int64_t joined = 0;
  // The member's next seed, committed to ahead (a seed_commit event of
  // run 0, `next_commit_seq`), before the member chooses the client seed
  // that goes with it: the server cannot pick a server seed to suit a
  // client seed it already knows.  The member's next run, or their run's
  // next seed, takes it, and a new one is committed at once.
  // `next_commit_seq` is 0 while there is none (a member from before fair
  // dice).
  fair::ServerSeed next_server_seed{};
  int64_t next_commit_seq = 0;
  // The member's part of the dice's key, for the next seed: the page makes
  // a random one after each new commitment, unless the member chose their
  // own.
  std::string client_seed;
};

// One thing that happened in a room, in the room's order.
struct EventRow {
  enum class Kind {
    kJoin,     // member joined (name in `text`)
    kLine,     // member's line and its output
    kReveal,   // the GM revealed the secret line `ref`
    kRemove,   // the GM removed member
    kClose,    // the GM closed the room
    kRunStart, // member's new run began (its play log name in `text`)
    kSeedCommit,  // the commitment to `member`'s next server seed,
                  // before any roll with it (fair/chain.h)
    kSeedReveal,  // a server seed of `run` (`commitment`), once it rolls
                  // no more
    kSeedClient,  // the client seed `member` gave for the seed committed
                  // at `ref`, after its commitment
  };
  int64_t seq = 0;  // 1, 2, 3, ... per room, no gaps
  std::string room;
  Kind kind = Kind::kLine;
  std::string member;  // "" for the GM's own events
  bool secret = false;
  std::string line;    // kLine: the line as typed, UTF-8
  std::string output;  // kLine: what nuruka showed, UTF-8 (capped)
  bool output_cut = false;  // kLine: output longer than the cap
  std::string text;    // kJoin, kRunStart
  int64_t ref = 0;     // kReveal: the seq of the secret line; kSeedClient:
                       // of the seed_commit
  int64_t time = 0;    // seconds since the epoch
  // The chain's seed fields (fair/chain.h, ChainEvent): the run of a
  // kRunStart, kLine or kSeedReveal; the commitment of a kSeedCommit or
  // kSeedReveal's seed, or of the seed that keys a kRunStart or kLine, and
  // that seed's client seed ("" if none was given: not protected).
  int64_t run = 0;
  std::string commitment;
  std::string client_seed;
  std::string server_seed;  // kSeedReveal: hex
  std::string salt;   // a secret kLine, and the kReveal of one: hex
  std::string files;  // kRunStart: fair::FilesDigest of its files
  // Never stored: a secret kLine as shown to a member who may not see it,
  // its line, output and salt cleared (fair::SealedDigest).
  std::string sealed;
  // The room's chain (fair/chain.h): the hash of the event before
  // (zeros for the first) and this event's, set by the store as it appends.
  fair::Bytes32 prev{};
  fair::Bytes32 hash{};
};

// The word for each kind of event ("join", "line", ..., "seed_reveal"): in
// the API, in the chain and in the stores, so that a database reads on its
// own and does not depend on the order of the enum.
const char* EventKindName(EventRow::Kind kind);
// The kind a word names; kLine for a word that names none (the stores'
// tables refuse any other word).
EventRow::Kind EventKindOf(std::string_view word);

// One seed of a run: it keys the run's dice from its line `from_line` (an
// index into RunRow::lines) until the next seed takes over.
struct SeedRow {
  std::size_t from_line = 0;
  bool one_line = false;  // a secret line's: keys line from_line only
  fair::ServerSeed server_seed{};  // secret until reveal_seq
  std::string client_seed;
  int64_t commit_seq = 0;  // the kSeedCommit event
  int64_t reveal_seq = 0;  // the kSeedReveal event; 0 while secret
};

// A member's run of nuruka: what rebuilds it after a restart.  The engine
// is deterministic: the same seeds, start time, files and lines give the
// same state and the same bytes.
struct RunRow {
  int64_t id = 0;
  std::string member;
  // In order; the first keys the run from its start.  Each is stored with
  // the event that commits to it, so a run without one was never committed
  // to (or comes from before fair dice, and has ended): it rolls no more.
  std::vector<SeedRow> seeds;
  int64_t start_time = 0;  // the run's clock reading at its start
  std::string play_log;    // its name, e.g. "20260102030405.txt"
  std::string start_output;  // CP932: what the start showed (the banner)
  // The member's files as they were when the run started.
  std::map<std::string, std::string> files_at_start;
  // Every command line fed to the run, CP932, newline included, in order.
  std::vector<std::string> lines;
  // Only from RoomRuns (for the room's export): for each line, the seq of
  // the event that showed it and all the CP932 bytes the run showed.
  std::vector<int64_t> line_seqs;
  std::vector<std::string> line_outputs;
  bool ended = false;
};

// A lease on a member's run (TableStore::TakeLease).
struct RunLease {
  std::string holder;  // the process that runs it
  int64_t epoch = 0;   // grows each time the lease changes hands
  bool operator==(const RunLease& o) const {
    return holder == o.holder && epoch == o.epoch;
  }
};

class TableStore {
 public:
  virtual ~TableStore() = default;

  virtual bool AddRoom(const RoomRow& room) = 0;
  virtual std::optional<RoomRow> FindRoom(const std::string& id) = 0;
  virtual std::vector<RoomRow> AllRooms() = 0;
  virtual int64_t CountRooms() = 0;

  virtual bool AddMember(const MemberRow& member) = 0;
  virtual std::vector<MemberRow> Members(const std::string& room) = 0;

  // Group commit.  Between Begin() and Commit() the writing methods share
  // one transaction, so a batch of them costs one sync of the disk; each
  // still succeeds or fails whole (a refused Append leaves the batch as it
  // was before it), and reads see the batch's writes.  Commit() makes the
  // batch durable; false means nothing of it is in the store, as after
  // Rollback(), which throws the batch away.  Batches do not nest.
  virtual bool Begin() = 0;
  virtual bool Commit() = 0;
  virtual void Rollback() = 0;

  // Appends `*event` to its room, setting its seq (one past the last), prev
  // and hash (the chain: LinkEvent in event_chain.h), and, in the same
  // transaction, what the event changed: a member's files (`files`: bytes
  // appended to a file, a file's whole new content, or a file removed), the
  // line fed to the run `run_id` (`fed_line`, if not empty, with all it
  // showed in `fed_output`), a new seed of the run (`new_seed`, committed by
  // an earlier event), the run's last seed revealed by this event, the
  // member's next seed committed by this event (`next_seed`) or its client
  // seed changed by it (`client_seed`), a member removed, the room closed.
  // Returns the seq, or 0 if nothing was committed.
  struct Change {
    std::map<std::string, FileChange> files;  // of event.member
    int64_t run_id = 0;
    std::string fed_line;
    std::string fed_output;
    std::optional<SeedRow> new_seed;
    bool reveal_seed = false;
    std::optional<fair::ServerSeed> next_seed;
    std::optional<std::string> client_seed;
    bool run_ended = false;
    bool remove_member = false;
    bool close_room = false;
    // Appends only while `lease` is event.member's run lease (see
    // TakeLease): a process whose lease was taken meanwhile writes nothing
    // more from its copy of the run.
    std::optional<RunLease> lease;
  };
  virtual int64_t Append(EventRow* event, const Change& change) = 0;

  // Run leases.  When several processes share one store, a member's run is
  // run in one of them at a time, the holder of its lease.  A lease has an
  // epoch that grows each time it changes hands, so that a holder that
  // finds its epoch changed knows its copy of the run is stale.  Times are
  // the store's own clock, one for every process.
  //
  // Takes or renews the lease of `member`'s run for `holder`, to expire
  // `ttl_ms` from now: kHeld if `holder` had it (its epoch unchanged),
  // kTaken if it was another's and had expired or was released, or if
  // `force` (a new epoch), kBusy if another holds it still; *lease is the
  // lease as it now stands.  kBusy asks the holder to let it go (a
  // notification; see the store's own header).
  enum class LeaseTake { kHeld, kTaken, kBusy, kFailed };
  virtual LeaseTake TakeLease(const std::string& room, const std::string& member,
                              const std::string& holder, int64_t ttl_ms,
                              bool force, RunLease* lease) = 0;
  // Renews every lease `holder` holds, to expire `ttl_ms` from now.
  virtual bool RenewLeases(const std::string& holder, int64_t ttl_ms) = 0;
  // Lets `member`'s lease go, if `holder` holds it: the next taker need not
  // wait for it to expire.
  virtual bool ReleaseLease(const std::string& member,
                            const std::string& holder) = 0;

  // Tells the other processes sharing the store who is connected to
  // `room` here: the game master or not, and the members (each once).  Not
  // stored; nothing for a store that serves one process.
  virtual void AnnouncePresence(const std::string& room, bool game_master,
                                const std::vector<std::string>& members) {
    (void)room;
    (void)game_master;
    (void)members;
  }

  // What TakeLease does with the lease it found, `found` (holder "" when
  // there is none or it was let go), `expired` or not by the store's clock:
  // *next is the lease as it is to stand (renewed, whatever the answer but
  // kBusy).  The stores' own, so that both decide alike.
  static LeaseTake DecideLease(const RunLease& found, bool expired,
                               const std::string& holder, bool force,
                               RunLease* next);

  // At most `limit` events of `room` with seq above `after`, in order.
  virtual std::vector<EventRow> EventsAfter(const std::string& room,
                                            int64_t after, int limit) = 0;

  // A new run of `member`; returns its id (0 on failure).
  virtual int64_t AddRun(const RunRow& run) = 0;
  // The member's newest run, ended or not (without line_seqs and
  // line_outputs).
  virtual std::optional<RunRow> LatestRun(const std::string& member) = 0;
  // Every run of the room's members, whole, in the order they began; false
  // if they cannot be read.
  virtual bool RoomRuns(const std::string& room, std::vector<RunRow>* runs) = 0;

  // The member's files now: name to bytes.
  virtual std::map<std::string, std::string> Files(const std::string& member) = 0;

  // Why the last call that failed did, in the database's own words where
  // it was the database (for the log: never a token or a row's data).
  virtual std::string last_error() const = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_STORE_H_
