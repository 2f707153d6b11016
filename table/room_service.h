// RoomService: the rooms of nuruka-table: who may come in, each member's
// own run of nuruka, and who sees what.
//
// A member's line runs in that member's run (member_run.h), the same engine
// as the console program's, with its own files; the event that holds the
// line and its output is committed to the store before it is handed back
// for sending.  A secret line is seen whole by its sender and the game
// master only; the others see that a secret roll was made.  Nothing here
// touches the network: the server (server.h) calls in from one thread and
// sends what comes back.
//
// Fair dice (doc/fair-dice.md): each run's dice are keyed from a server seed
// and the member's client seed.  Each member always has a next server seed
// whose commitment the room has seen (a seed_commit event of run 0) before
// the member chooses the client seed for it; a new run, or a run's new
// seed, takes the member's next seed, and a new next seed is committed at
// once.  The seed is revealed once it rolls no more (seed_reveal): when the
// run ends, when the member is removed or the room closed, when the member
// asks for a new seed, and every fair::kOutputsPerKey outputs, when the
// next seed takes over.  Every event is chained by the store, and the
// room's export is signed with the server's key.
//
// What is kept in memory, all of it rebuilt from the store when missing:
// the rooms and their members; each room's recent events (event_tails.h);
// and the runs used most recently (run_cache.h).  The commands are here;
// the seeds' lifecycle, which they share, is in room_service_seeds.cc.
#ifndef NURUKA_TABLE_ROOM_SERVICE_H_
#define NURUKA_TABLE_ROOM_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fair/export.h"
#include "fair/server_key.h"
#include "platform/clock.h"
#include "table/event_tails.h"
#include "table/line_rate.h"
#include "table/refusals.h"
#include "table/run_cache.h"
#include "table/run_leases.h"
#include "table/store/store.h"
#include "table/table_limits.h"

namespace nuruka {

class TypedLineEncoder;

// Who is calling, once their token has been checked.
struct Caller {
  std::string room;
  std::string member;  // "" for the game master
  bool game_master = false;
};

class RoomService final : private RunCache::Owner {
 public:
  // `store`, `clock` and `key` must outlive the service.  `key` signs the
  // rooms' exports; without one (tests) they are not signed.
  RoomService(TableStore* store, Clock* clock, TableLimits limits,
              const fair::ServerKey* key = nullptr);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Rebuilds every member's run from the store, after a restart.
  void Restore();

  // Several processes share the store; call before Restore.  A member's
  // run is then run in one process at a time, the holder of its lease in
  // the store (TableStore::TakeLease): here `process`, a name no other
  // process has.  A call for a member whose run another process holds is
  // refused kRunBusy, and that process is asked to let it go (the caller
  // tries again shortly); a lease not renewed for `lease_ms` expires, so a
  // dead process's runs move on, rebuilt here from their events, with the
  // same dice.  `clock` (tests; null: the steady clock) tells the leases'
  // time, and must outlive the service.
  void ShareStore(const std::string& process, int64_t lease_ms,
                  LeaseClock* clock = nullptr);
  // Renews the leases held here; call every lease_ms / 3 or so.
  void RenewLeases();
  // Another process asks for `member`'s run: its lease is let go.
  void Release(const std::string& member);
  // Another process appended `room`'s event `seq`, of `kind`.  What is
  // kept of the room here follows.
  void Heard(const std::string& room, int64_t seq, EventRow::Kind kind);
  // What other processes did may have gone unheard: forgets every room
  // and tail kept here, to be read again from the store.
  void Forget();
  // Whether the store is shared (ShareStore).
  bool shared() const { return leases_.shared(); }
  // Tells the other processes who is connected to `room` here.
  void AnnouncePresence(const std::string& room, bool game_master,
                        const std::vector<std::string>& members) {
    if (shared()) store_->AnnouncePresence(room, game_master, members);
  }

  // Group commit.  Between BeginBatch and EndBatch every call that commits
  // (CreateRoom, Join, Line, NewSeed, Reveal, Remove, Close) writes into one
  // transaction, so many lines cost one sync of the disk.  What those calls
  // hand back is not yet durable: send nothing of it before EndBatch has
  // returned true.  On false nothing of the batch is in the store, the runs
  // it touched are rebuilt from the store when next used, and every call of
  // the batch is to be answered kStoreFailed.  Outside a batch each call is
  // its own transaction.  EventsAfter hands out no event of an open batch.
  void BeginBatch();
  bool EndBatch();

  struct NewRoom {
    std::string room;
    std::string gm_token;
    std::string invite_token;
  };
  Refusal CreateRoom(const std::string& name, NewRoom* out);

  struct NewMember {
    std::string member;
    std::string token;
  };
  // `client_seed`: the member's part of the key of their first seed ("":
  // the server makes one, which protects nothing against the server
  // itself).  The join commits the member's first seed.
  Refusal Join(const std::string& room, const std::string& invite_token,
               const std::string& name, const std::string& client_seed,
               NewMember* out);

  // Checks `token` against the room's GM token and its members' tokens.
  Refusal Authenticate(const std::string& room, const std::string& token,
                       Caller* caller);

  // Runs `utf8` (one typed line, converted as nuruka-utf8 converts) in the
  // caller's run: a new run first if there is none or the last has ended.
  // The events committed (a run start and its seed's commitment, a seed's
  // rotation, then the line, and the seed's reveal if the line ended the
  // run) are appended to *events whole; send each through VisibleTo.  The
  // GM has no run (kNoSuchMember).
  Refusal Line(const Caller& caller, const std::string& utf8, bool secret,
               std::vector<EventRow>* events);

  // The member's client seed becomes `client_seed` for their next seed
  // (and the ones after): the next seed's commitment again, with it.
  Refusal ClientSeed(const Caller& caller, const std::string& client_seed,
                     std::vector<EventRow>* events);
  // The member's run, if one is going, reveals its seed and goes on with
  // the member's next seed (after ClientSeed, if `client_seed` is not "").
  Refusal NewSeed(const Caller& caller, const std::string& client_seed,
                  std::vector<EventRow>* events);

  // Shows the secret line `seq` to everyone, and then publishes the seed
  // it rolled on (a kSeedReveal, which comes to the clients from the
  // store).
  Refusal Reveal(const Caller& gm, int64_t seq, EventRow* event);
  // Each ends the runs concerned, their seeds revealed first (events come
  // to the room's clients from the store; *event is the removal or the
  // closing).  A secret line stays hidden unless the game master closes
  // with `reveal_secrets`: then every one not yet revealed is, first.
  Refusal Remove(const Caller& gm, const std::string& member, EventRow* event);
  Refusal Close(const Caller& gm, bool reveal_secrets, EventRow* event);

  // The room's export (fair/export.h): every event, every fair run
  // with its revealed seeds, lines and outputs, the head signed.  The
  // game master's only.
  Refusal Export(const Caller& gm, fair::Export* out);

  // Test-only fault: the next run started rolls with another server seed
  // than the one committed to (the verifier must catch it).
  void RollWithAnotherSeedForTest() { fault_other_seed_ = true; }

  // What `viewer` may see of `event`: another member's secret line loses its
  // line and output (secret stays true).  A reveal is an event of its own
  // that carries them, for everyone.
  static EventRow VisibleTo(const Caller& viewer, const EventRow& event);

  // The events after `after` as `viewer` may see them, at most `limit`;
  // none for a caller removed meanwhile.
  std::vector<EventRow> EventsAfter(const Caller& viewer, int64_t after,
                                    int limit);

  // The key that signs the exports; null if there is none.
  const fair::ServerKey* server_key() const { return key_; }

  // What the client is told with refusal `r` of `caller` besides its words
  // (refusals.h): the configured bound it is about, and for the rate limit
  // when the member's next line is taken.
  RefusalBound Bound(Refusal r, const Caller& caller) const;

  // The room's name; "" if there is no such room.
  std::string RoomName(const std::string& room);

  // The room's members, removed ones included, without their token hashes.
  std::vector<MemberRow> Members(const Caller& caller);

  // The game master's downloads.
  Refusal MemberFiles(const Caller& gm, const std::string& member,
                      std::map<std::string, std::string>* files);

  // What is held in memory now, for tests and the server's statistics.
  std::size_t runs_in_memory() const { return runs_.size(); }
  std::size_t tails_bytes() const { return tails_.bytes(); }

 private:
  // A room's row and its members (removed ones too), as the store has them.
  struct RoomCache {
    RoomRow row;
    std::vector<MemberRow> members;

    // The member `id`, removed or not; null if there is none.
    const MemberRow* Member(const std::string& id) const {
      for (const MemberRow& m : members) {
        if (m.id == id) return &m;
      }
      return nullptr;
    }
  };

  // A name or a client seed: UTF-8, 1 to max_bytes bytes, no control
  // character (C0, DEL or C1), since names are shown to everyone in the
  // room.
  static bool GoodName(const std::string& name, std::size_t max_bytes);
  // The members not removed.
  static std::vector<MemberRow> Present(std::vector<MemberRow> members);

  // RunCache::Owner.
  void RunKept(const std::string& member) override;
  void RunEvicted(const std::string& member) override;

  // The room, read from the store if it is not in memory; null if there is
  // none.  The pointer lives until the next call that writes.
  const RoomCache* RoomOf(const std::string& room);
  // Forgets what is kept of `room` after a write to its row or members.
  void RoomChanged(const std::string& room);
  // The caller's room, if it exists, and whether the caller is still in it
  // (a removed member's Caller is refused at once).
  Refusal Check(const Caller& caller, RoomRow* room);
  // Authenticate, by what is kept of the room.
  Refusal AuthenticateKnown(const std::string& room, const std::string& token,
                            Caller* caller);
  // Whether the caller is a member still in the room, which is open: who
  // may run lines and choose seeds.
  Refusal MayAct(const Caller& caller);
  // Counts a line against the member's rate limit.
  bool WithinRate(const std::string& member);
  // Turns the typed line into the CP932 bytes the run is fed.
  Refusal Encode(const std::string& utf8, std::string* cp932);
  // Appends `event` with `change` to the store, under the lease of the
  // member's run if it is one of the run's events; its seq, or 0.
  int64_t AppendEvent(EventRow* event, TableStore::Change change);
  // Takes or renews the lease of the caller's run (shared stores only);
  // `force` takes it even from a live holder (the run is ending).
  Refusal HoldRun(const Caller& caller, bool force);
  // Ends the runs of `members` in the room, revealing their seeds.
  Refusal EndRuns(const std::string& room,
                  const std::vector<std::string>& members);
  // The room's events after `after`, whole, from its tail if it reaches
  // back so far, else from the store.  `in_batch`: with the open batch's
  // events, which are not yet durable.
  std::vector<EventRow> Events(const std::string& room, int64_t after,
                               int limit, bool in_batch);

  // The seeds' lifecycle (room_service_seeds.cc).
  //
  // Starts a new run for the member and commits its kRunStart event and its
  // seed's commitment.
  // `secret`: its first line is secret, and rolls on the run's first seed
  // alone (a seed of one line, like every secret line's); the run's first
  // public line takes the member's next seed.
  Refusal StartRun(const Caller& caller, bool secret,
                   std::vector<EventRow>* events);
  // The member's next seed, to key lines from `from_line` on: committed
  // first if the member has none.
  Refusal NextSeedOf(const Caller& caller, std::size_t from_line,
                     SeedRow* seed, std::vector<EventRow>* events);
  // Commits a new next seed for the member (kSeedCommit), which waits for
  // a client seed given after it (ClientSeed); in the same event, run
  // `run` takes `taken` (the member's next seed until now) if not null.
  Refusal CommitAhead(const Caller& caller, int64_t run, const SeedRow* taken,
                      std::vector<EventRow>* events);
  // Reveals every secret line of the room not yet revealed (a closing that
  // shows them).
  Refusal RevealAllSecrets(const Caller& gm);
  // A secret line's seed of one line: the member's next seed, taken out of
  // its reach (a new next seed is committed) before the line rolls on it.
  Refusal TakeSecretSeed(const Caller& caller, std::size_t line,
                         SeedRow* seed, std::vector<EventRow>* events);
  // Publishes the seed that rolled the secret line `line` (a kSeedReveal),
  // once the game master has revealed the line.
  Refusal RevealSecretSeed(const Caller& gm, const EventRow& line,
                           std::vector<EventRow>* events);
  // Reveals the seed of the member's run in memory, unless it is revealed
  // already, and ends the run in the store if `end_run`.
  Refusal RevealSeed(const Caller& caller, bool end_run,
                     std::vector<EventRow>* events);
  // The member's run takes a new seed: the old one revealed, a new one
  // committed.  REQUIRES: the member's run is in memory.
  Refusal Rotate(const Caller& caller, std::vector<EventRow>* events);

  TableStore* store_;
  Clock* clock_;
  TableLimits limits_;
  const fair::ServerKey* key_;
  bool fault_other_seed_ = false;
  std::map<std::string, RoomCache> rooms_;  // by id
  EventTails tails_;
  RunCache runs_;
  LineRate rate_;
  std::unique_ptr<TypedLineEncoder> encoder_;
  RunLeases leases_;

  // The open batch, if any: what it changed in memory, to be made good at
  // EndBatch (its events go to the tails) or taken back (its runs and
  // rooms are forgotten, to be rebuilt from the store).
  bool batch_ = false;
  std::vector<EventRow> batch_events_;
  std::set<std::string> batch_members_;
  std::set<std::string> batch_rooms_;
  std::vector<std::string> batch_gone_;  // members whose rate windows go
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_ROOM_SERVICE_H_
