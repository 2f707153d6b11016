// Tested by room_service_test.cc.
//
// Limits that are decided here (see also TableLimits):
//  - Work: a typed line that asks for more than limits.max_line_work (dice
//    rolled plus one per command, counted before it runs: line_work.h) is
//    refused with kTooMuchWork and never reaches the run.
//  - Files: a member whose files already hold limits.max_files_bytes or
//    more can run no more lines (kFilesFull).  The line that passes the
//    bound is still run and committed whole, so the stored files stay
//    exactly the run's files; what one line adds is bounded by the work
//    bound (about 4 MB at the default bound: line_work.h), so the files
//    never hold much more than the limit.
//  - Output: the event carries at most limits.max_output_bytes of UTF-8,
//    cut at a character's end, with output_cut set; the play log keeps all.
//  - Rate: at most limits.lines_per_window lines per member in any
//    window_seconds, counted whether the line is then run or refused
//    (line_rate.h).
#include "table/room_service.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "fair/fair.h"
#include "fair/shown_output.h"
#include "table/line_work.h"
#include "table/member_run.h"
#include "table/room_export.h"
#include "table/tokens.h"
#include "text/typed_line.h"
#include "text/utf8.h"

namespace nuruka {
namespace {

// The events that come of what a member's run does, and so are written
// only under its lease.
bool RunEvent(EventRow::Kind kind) {
  return kind == EventRow::Kind::kLine || kind == EventRow::Kind::kRunStart ||
         kind == EventRow::Kind::kSeedCommit ||
         kind == EventRow::Kind::kSeedReveal;
}

}  // namespace

RoomService::RoomService(TableStore* store, Clock* clock, TableLimits limits,
                         const fair::ServerKey* key)
    : store_(store),
      clock_(clock),
      limits_(limits),
      key_(key),
      tails_(store, clock, limits),
      runs_(store, clock, limits.max_runs, limits.max_runs_files_bytes, this),
      rate_(limits.lines_per_window, limits.window_seconds),
      encoder_(TypedLineEncoder::Create()),
      leases_(store) {}

RoomService::~RoomService() = default;

bool RoomService::GoodName(const std::string& name, std::size_t max_bytes) {
  if (name.empty() || name.size() > max_bytes) return false;
  std::string_view rest(name);
  while (!rest.empty()) {
    const Utf8Char c = FirstUtf8Char(rest);
    if (c.kind != Utf8Char::Kind::kChar) return false;
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return false;
    rest.remove_prefix(c.size);
  }
  return true;
}

std::vector<MemberRow> RoomService::Present(std::vector<MemberRow> members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const MemberRow& m) { return m.removed; }),
                members.end());
  return members;
}

void RoomService::BeginBatch() {
  if (batch_) return;
  // Shared, each call is a transaction of its own: a batch would hold the
  // row locks of every room it touched until its end, and two processes'
  // batches could each wait for the other's.  One call locks its room, then
  // at most the run's lease, always in that order.
  if (leases_.shared()) return;
  // A store that cannot open a batch commits each call on its own, which
  // is as durable: EndBatch then has nothing left to do.
  batch_ = store_->Begin();
}

bool RoomService::EndBatch() {
  if (!batch_) return true;
  batch_ = false;
  const bool committed = store_->Commit();
  if (committed) {
    for (const EventRow& event : batch_events_) tails_.Add(event);
    for (const std::string& member : batch_gone_) rate_.Forget(member);
  } else {
    store_->Rollback();
    // What the batch did to runs and rooms in memory is not in the store:
    // forget it, to be rebuilt from the store.  The tails never held the
    // batch's events.  Rate windows keep the lines counted: a refused line
    // counts too.
    for (const std::string& member : batch_members_) {
      runs_.Drop(member);
      leases_.Forget(member);  // taken, perhaps, in the batch
    }
    for (const std::string& room : batch_rooms_) rooms_.erase(room);
  }
  batch_events_.clear();
  batch_members_.clear();
  batch_rooms_.clear();
  batch_gone_.clear();
  return committed;
}

void RoomService::Restore() {
  runs_.Clear();
  rooms_.clear();
  tails_.Clear();
  // Shared, a run is built where its lease is taken, when it is used.
  if (leases_.shared()) return;
  // The runs past the bound would only be dropped again: they are rebuilt
  // when next used.
  for (const RoomRow& room : store_->AllRooms()) {
    if (room.closed) continue;
    for (const MemberRow& member : Present(store_->Members(room.id))) {
      if (runs_.size() >= limits_.max_runs) return;
      runs_.Get(member.id);
    }
  }
}

std::string RoomService::RoomName(const std::string& room) {
  const RoomCache* found = RoomOf(room);
  return found == nullptr ? "" : found->row.name;
}

const RoomService::RoomCache* RoomService::RoomOf(const std::string& room) {
  auto found = rooms_.find(room);
  if (found != rooms_.end()) return &found->second;
  std::optional<RoomRow> row = store_->FindRoom(room);
  if (!row) return nullptr;
  RoomCache& cache = rooms_[room];
  cache.row = std::move(*row);
  cache.members = store_->Members(room);
  // Read inside the batch, it may hold what the batch has not yet made
  // durable.
  if (batch_) batch_rooms_.insert(room);
  return &cache;
}

void RoomService::RoomChanged(const std::string& room) {
  rooms_.erase(room);
  if (batch_) batch_rooms_.insert(room);
}

Refusal RoomService::CreateRoom(const std::string& name, NewRoom* out) {
  if (!GoodName(name, limits_.max_name_bytes)) return Refusal::kBadName;
  if (store_->CountRooms() >= limits_.max_rooms) return Refusal::kTooManyRooms;
  RoomRow row;
  row.id = NewId();
  row.name = name;
  const std::string gm_token = NewToken();
  const std::string invite_token = NewToken();
  row.gm_token_hash = HashToken(gm_token);
  row.invite_token_hash = HashToken(invite_token);
  row.created = clock_->Now();
  if (!store_->AddRoom(row)) return Refusal::kStoreFailed;
  RoomChanged(row.id);
  *out = NewRoom{row.id, gm_token, invite_token};
  return Refusal::kOk;
}

Refusal RoomService::Join(const std::string& room,
                          const std::string& invite_token,
                          const std::string& name,
                          const std::string& client_seed, NewMember* out) {
  const RoomCache* found = RoomOf(room);
  if (found == nullptr) return Refusal::kNoSuchRoom;
  if (!SameHash(HashToken(invite_token), found->row.invite_token_hash)) {
    return Refusal::kBadToken;
  }
  if (found->row.closed) return Refusal::kRoomClosed;
  if (!GoodName(name, limits_.max_name_bytes)) return Refusal::kBadName;
  if (!client_seed.empty() &&
      !GoodName(client_seed, limits_.max_client_seed_bytes)) {
    return Refusal::kBadClientSeed;
  }
  const std::vector<MemberRow> members = Present(found->members);
  for (const MemberRow& m : members) {
    if (m.name == name) return Refusal::kBadName;
  }
  if (static_cast<int64_t>(members.size()) >= limits_.max_members) {
    return Refusal::kTooManyMembers;
  }
  MemberRow row;
  row.id = NewId();
  row.room = room;
  row.name = name;
  const std::string token = NewToken();
  row.token_hash = HashToken(token);
  row.joined = clock_->Now();
  row.client_seed = client_seed.empty() ? NewToken() : client_seed;
  RoomChanged(room);
  if (!store_->AddMember(row)) return Refusal::kStoreFailed;
  EventRow event;
  event.room = room;
  event.kind = EventRow::Kind::kJoin;
  event.member = row.id;
  event.text = name;
  event.time = row.joined;
  if (AppendEvent(&event, TableStore::Change{}) == 0) {
    return Refusal::kStoreFailed;
  }
  std::vector<EventRow> seeds;  // they reach the clients from the store
  if (CommitAhead(Caller{room, row.id, false}, nullptr, 0, nullptr, &seeds) !=
      Refusal::kOk) {
    return Refusal::kStoreFailed;
  }
  *out = NewMember{row.id, token};
  return Refusal::kOk;
}

Refusal RoomService::Authenticate(const std::string& room,
                                  const std::string& token, Caller* caller) {
  Refusal refusal = AuthenticateKnown(room, token, caller);
  if (refusal == Refusal::kBadToken && leases_.shared()) {
    // A member who has just joined through another process may come here
    // before this process has heard of it.
    RoomChanged(room);
    refusal = AuthenticateKnown(room, token, caller);
  }
  return refusal;
}

Refusal RoomService::AuthenticateKnown(const std::string& room,
                                       const std::string& token,
                                       Caller* caller) {
  const RoomCache* found = RoomOf(room);
  if (found == nullptr) return Refusal::kNoSuchRoom;
  const std::string hash = HashToken(token);
  if (SameHash(hash, found->row.gm_token_hash)) {
    *caller = Caller{room, "", true};
    return Refusal::kOk;
  }
  for (const MemberRow& m : found->members) {
    if (!m.removed && SameHash(hash, m.token_hash)) {
      *caller = Caller{room, m.id, false};
      return Refusal::kOk;
    }
  }
  return Refusal::kBadToken;
}

Refusal RoomService::MayAct(const Caller& caller) {
  // The GM has no run (the page does not send the GM's lines).
  if (caller.game_master) return Refusal::kNoSuchMember;
  RoomRow room;
  const Refusal refusal = Check(caller, &room);
  if (refusal != Refusal::kOk) return refusal;
  return room.closed ? Refusal::kRoomClosed : Refusal::kOk;
}

Refusal RoomService::Check(const Caller& caller, RoomRow* room) {
  const RoomCache* found = RoomOf(caller.room);
  if (found == nullptr) return Refusal::kNoSuchRoom;
  *room = found->row;
  if (caller.game_master) return Refusal::kOk;
  const MemberRow* member = found->Member(caller.member);
  if (member == nullptr || member->removed) return Refusal::kBadToken;
  return Refusal::kOk;
}

void RoomService::RunKept(const std::string& member) {
  // Built inside a batch, the run may hold lines the batch has not yet
  // made durable.
  if (batch_) batch_members_.insert(member);
}

void RoomService::RunEvicted(const std::string& member) {
  // Shared, its lease goes with it: leases are renewed only for the runs
  // held in memory, however many members this process has served.
  leases_.Release(member);
}

int64_t RoomService::AppendEvent(EventRow* event, TableStore::Change change) {
  // What a member's run does is written only while this process holds its
  // lease: if another has taken it since, the store refuses.
  const RunLease* lease = nullptr;
  if (RunEvent(event->kind) && !event->member.empty()) {
    lease = leases_.Find(event->member);
    if (lease != nullptr) change.lease = *lease;
  }
  if (store_->Append(event, change) == 0) {
    // Taken again if need be.
    if (lease != nullptr) leases_.Forget(event->member);
    return 0;
  }
  if (batch_) {
    batch_events_.push_back(*event);
  } else {
    tails_.Add(*event);
  }
  return event->seq;
}

EventRow RoomService::VisibleTo(const Caller& viewer, const EventRow& event) {
  EventRow seen = event;
  if (event.kind == EventRow::Kind::kLine && event.secret &&
      !viewer.game_master && viewer.member != event.member) {
    seen.line.clear();
    seen.output.clear();
    seen.output_cut = false;
  }
  return seen;
}

std::vector<EventRow> RoomService::Events(const std::string& room,
                                          int64_t after, int limit,
                                          bool in_batch) {
  std::vector<EventRow> events;
  if (limit <= 0) return events;
  // The open batch's events of the room, which follow its tail.
  int64_t first_in_batch = 0;
  for (const EventRow& e : batch_events_) {
    if (e.room == room) {
      first_in_batch = e.seq;
      break;
    }
  }
  if (tails_.Read(room, after, limit, &events)) {
    if (in_batch && first_in_batch != 0) {
      for (const EventRow& e : batch_events_) {
        if (e.room == room && e.seq > after &&
            static_cast<int>(events.size()) < limit) {
          events.push_back(e);
        }
      }
    }
    return events;
  }
  events = store_->EventsAfter(room, after, limit);
  // Read inside the batch, the store has its events too.
  if (!in_batch && first_in_batch != 0) {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const EventRow& e) {
                                  return e.seq >= first_in_batch;
                                }),
                 events.end());
  }
  return events;
}

std::vector<EventRow> RoomService::EventsAfter(const Caller& viewer,
                                               int64_t after, int limit) {
  RoomRow room;
  if (Check(viewer, &room) != Refusal::kOk) return {};
  std::vector<EventRow> events = Events(viewer.room, after, limit, false);
  for (EventRow& event : events) event = VisibleTo(viewer, event);
  return events;
}

std::vector<MemberRow> RoomService::Members(const Caller& caller) {
  RoomRow room;
  if (Check(caller, &room) != Refusal::kOk) return {};
  std::vector<MemberRow> members = RoomOf(caller.room)->members;
  for (MemberRow& m : members) m.token_hash.clear();
  return members;
}

void RoomService::ShareStore(const std::string& process, int64_t lease_ms,
                             LeaseClock* clock) {
  leases_.Share(process, lease_ms, clock);
}

Refusal RoomService::HoldRun(const Caller& caller, bool force) {
  if (!leases_.shared()) return Refusal::kOk;
  switch (leases_.Take(caller.room, caller.member, force)) {
    case RunLeases::Hold::kFresh:
      return Refusal::kOk;
    case RunLeases::Hold::kYielded:
      return Refusal::kRunBusy;
    case RunLeases::Hold::kBusy:
      runs_.Drop(caller.member);
      return Refusal::kRunBusy;
    case RunLeases::Hold::kFailed:
      return Refusal::kStoreFailed;
    case RunLeases::Hold::kTaken:
      // Another process may have run it since: what is kept here of the
      // run and of the member's seeds is stale.
      runs_.Drop(caller.member);
      RoomChanged(caller.room);
      break;
    case RunLeases::Hold::kRenewed:
      break;
  }
  if (batch_) batch_members_.insert(caller.member);
  return Refusal::kOk;
}

void RoomService::RenewLeases() { leases_.Renew(); }

void RoomService::Release(const std::string& member) {
  if (leases_.Yield(member)) runs_.Drop(member);
}

void RoomService::Heard(const std::string& room, int64_t seq,
                        EventRow::Kind kind) {
  // Who is in the room, and whether it is open, may have changed.
  if (kind == EventRow::Kind::kJoin || kind == EventRow::Kind::kRemove ||
      kind == EventRow::Kind::kClose) {
    RoomChanged(room);
  }
  tails_.Heard(room, seq);
}

void RoomService::Forget() {
  rooms_.clear();
  tails_.Clear();
}

RefusalBound RoomService::Bound(Refusal r, const Caller& caller) const {
  RefusalBound bound = BoundOf(r, limits_);
  if (r == Refusal::kRateLimited && !caller.member.empty()) {
    bound.retry_after = rate_.RetryAfter(caller.member, clock_->Now());
  }
  return bound;
}

Refusal RoomService::StartRun(const Caller& caller,
                              std::vector<EventRow>* events) {
  runs_.Drop(caller.member);
  SeedRow seed;
  Refusal refusal = NextSeedOf(caller, 0, &seed, events);
  if (refusal != Refusal::kOk) return refusal;
  RunRow row;
  row.member = caller.member;
  row.start_time = clock_->Now();
  row.files_at_start = store_->Files(caller.member);
  RunRow rolled = row;
  rolled.seeds.push_back(seed);
  if (fault_other_seed_) {
    fault_other_seed_ = false;
    rolled.seeds[0].server_seed[0] ^= 1;
  }
  MemberRun::Step start;
  auto run = std::make_unique<MemberRun>(rolled, clock_, &start);
  row.play_log = run->play_log();
  row.start_output = start.output;
  // The seed is stored with the commitment of the member's next one.
  row.id = store_->AddRun(row);
  if (row.id == 0) return Refusal::kStoreFailed;
  run->set_id(row.id);
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kRunStart;
  event.member = caller.member;
  event.text = run->play_log();
  event.time = row.start_time;
  TableStore::Change change;
  change.files = std::move(start.files);
  change.run_id = row.id;
  change.run_ended = start.ended;
  // Without its events the run would differ from the store's: a later line
  // starts another instead.
  if (AppendEvent(&event, std::move(change)) == 0) return Refusal::kStoreFailed;
  events->push_back(std::move(event));
  if (start.ended) return Refusal::kOk;  // it never rolls
  refusal = CommitAhead(caller, nullptr, row.id, &seed, events);
  if (refusal != Refusal::kOk) return refusal;
  runs_.Keep(caller.member, std::move(run), seed);
  return Refusal::kOk;
}

Refusal RoomService::NextSeedOf(const Caller& caller, std::size_t from_line,
                                SeedRow* seed, std::vector<EventRow>* events) {
  for (int tries = 0; tries < 2; ++tries) {
    const RoomCache* room = RoomOf(caller.room);
    const MemberRow* member =
        room == nullptr ? nullptr : room->Member(caller.member);
    if (member == nullptr) return Refusal::kNoSuchMember;
    if (member->next_commit_seq != 0) {
      *seed = SeedRow();
      seed->from_line = from_line;
      seed->server_seed = member->next_server_seed;
      seed->client_seed = member->client_seed;
      seed->commit_seq = member->next_commit_seq;
      return Refusal::kOk;
    }
    // A member from before fair dice: committed now, before it rolls.
    const Refusal refusal = CommitAhead(caller, nullptr, 0, nullptr, events);
    if (refusal != Refusal::kOk) return refusal;
  }
  return Refusal::kStoreFailed;
}

Refusal RoomService::CommitAhead(const Caller& caller,
                                 const std::string* client_seed, int64_t run,
                                 const SeedRow* taken,
                                 std::vector<EventRow>* events) {
  const RoomCache* room = RoomOf(caller.room);
  const MemberRow* member =
      room == nullptr ? nullptr : room->Member(caller.member);
  if (member == nullptr) return Refusal::kNoSuchMember;
  const fair::ServerSeed next = fair::NewServerSeed();
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kSeedCommit;
  event.member = caller.member;
  event.commitment = fair::Commitment(next);
  event.client_seed = client_seed != nullptr ? *client_seed : member->client_seed;
  event.time = clock_->Now();
  TableStore::Change change;
  change.next_seed = next;
  if (client_seed != nullptr) change.client_seed = *client_seed;
  if (taken != nullptr) {
    change.run_id = run;
    change.new_seed = *taken;
  }
  RoomChanged(caller.room);
  if (AppendEvent(&event, std::move(change)) == 0) return Refusal::kStoreFailed;
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::RevealSeed(const Caller& caller, bool end_run,
                                std::vector<EventRow>* events) {
  RunCache::Kept* kept = runs_.Find(caller.member);
  if (kept == nullptr) return Refusal::kOk;
  // A seed revealed already rolls no more: the run takes a new one before
  // its next line (Line), or has none left to roll (a removal, a closing).
  if (kept->seed.reveal_seq != 0) return Refusal::kOk;
  if (batch_) batch_members_.insert(caller.member);
  TableStore::Change change;
  change.run_id = kept->run->id();
  change.reveal_seed = true;
  change.run_ended = end_run && !kept->run->ended();
  EventRow event;
  event.kind = EventRow::Kind::kSeedReveal;
  event.run = kept->run->id();
  event.server_seed = fair::Hex(kept->seed.server_seed);
  event.room = caller.room;
  event.member = caller.member;
  event.time = clock_->Now();
  if (AppendEvent(&event, std::move(change)) == 0) {
    runs_.Drop(caller.member);  // rebuilt from the store
    return Refusal::kStoreFailed;
  }
  kept->seed.reveal_seq = event.seq;
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::Rotate(const Caller& caller,
                            std::vector<EventRow>* events) {
  Refusal refusal = RevealSeed(caller, false, events);
  if (refusal != Refusal::kOk) return refusal;
  RunCache::Kept* kept = runs_.Find(caller.member);
  SeedRow seed;
  refusal = NextSeedOf(caller, kept->run->lines_fed(), &seed, events);
  if (refusal == Refusal::kOk) {
    refusal = CommitAhead(caller, nullptr, kept->run->id(), &seed, events);
  }
  if (refusal != Refusal::kOk) {
    // The old seed is public: the run must not roll on with it.  Rebuilt
    // from the store, it takes a new seed before its next line.
    runs_.Drop(caller.member);
    return refusal;
  }
  kept->run->Rekey(fair::KeyFromSeeds(seed.server_seed, seed.client_seed));
  kept->seed = seed;
  return Refusal::kOk;
}

Refusal RoomService::Line(const Caller& caller, const std::string& utf8,
                          bool secret, std::vector<EventRow>* events) {
  Refusal refusal = MayAct(caller);
  if (refusal == Refusal::kOk) refusal = HoldRun(caller, false);
  if (refusal != Refusal::kOk) return refusal;
  if (!WithinRate(caller.member)) return Refusal::kRateLimited;
  std::string cp932;
  refusal = Encode(utf8, &cp932);
  if (refusal != Refusal::kOk) return refusal;

  // A line after the run's end goes to a new run, which starts clean on
  // the member's files: judge the line by that run.
  MemberRun* run = runs_.Get(caller.member);
  if (run != nullptr && run->ended()) run = nullptr;
  RunState state;
  std::map<std::string, std::string> stored;
  std::size_t files_bytes = 0;
  if (run != nullptr) {
    state = run->state();
    files_bytes = run->files_bytes();
  } else {
    stored = store_->Files(caller.member);
    state.files = &stored;
    for (const auto& [name, bytes] : stored) {
      files_bytes += name.size() + bytes.size();
    }
  }
  if (files_bytes >= limits_.max_files_bytes) return Refusal::kFilesFull;
  if (LineWork(cp932, state) > limits_.max_line_work) {
    return Refusal::kTooMuchWork;
  }
  if (run == nullptr) {
    refusal = StartRun(caller, events);
    if (refusal != Refusal::kOk) return refusal;
    RunCache::Kept* started = runs_.Find(caller.member);
    if (started == nullptr) return Refusal::kOk;  // ended at its start
    run = started->run.get();
  }
  // Before the dice's generator could be foreseen from what it showed, or
  // if its seed is public already, a new seed takes over (fair.h).
  const SeedRow& seed = runs_.Find(caller.member)->seed;
  if (seed.reveal_seq != 0 ||
      run->outputs_since_seeding() >= fair::kOutputsPerKey) {
    refusal = Rotate(caller, events);
    if (refusal != Refusal::kOk) return refusal;
  }

  if (batch_) batch_members_.insert(caller.member);
  MemberRun::Step step = run->Feed(cp932);
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kLine;
  event.member = caller.member;
  event.secret = secret;
  event.line = utf8;
  event.output =
      fair::ShownOutput(step.output, limits_.max_output_bytes,
                        &event.output_cut);
  event.time = clock_->Now();
  TableStore::Change change;
  change.files = std::move(step.files);
  change.run_id = run->id();
  change.fed_line = cp932;
  change.fed_output = std::move(step.output);
  change.run_ended = step.ended;
  if (AppendEvent(&event, std::move(change)) == 0) {
    runs_.Drop(caller.member);  // rebuilt from the store, without the line
    return Refusal::kStoreFailed;
  }
  runs_.Used(caller.member);
  events->push_back(std::move(event));
  // The run rolls no more: its seed can be shown.
  if (step.ended) return RevealSeed(caller, false, events);
  return Refusal::kOk;
}

Refusal RoomService::ClientSeed(const Caller& caller,
                                const std::string& client_seed,
                                std::vector<EventRow>* events) {
  Refusal refusal = MayAct(caller);
  if (refusal == Refusal::kOk) refusal = HoldRun(caller, false);
  if (refusal != Refusal::kOk) return refusal;
  if (!GoodName(client_seed, limits_.max_client_seed_bytes)) {
    return Refusal::kBadClientSeed;
  }
  // Counted as a line: each costs the store an event.
  if (!WithinRate(caller.member)) return Refusal::kRateLimited;
  SeedRow next;
  refusal = NextSeedOf(caller, 0, &next, events);
  if (refusal != Refusal::kOk) return refusal;
  // The same commitment again, with the client seed that now goes with it.
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kSeedCommit;
  event.member = caller.member;
  event.commitment = fair::Commitment(next.server_seed);
  event.client_seed = client_seed;
  event.time = clock_->Now();
  TableStore::Change change;
  change.client_seed = client_seed;
  RoomChanged(caller.room);
  if (AppendEvent(&event, std::move(change)) == 0) return Refusal::kStoreFailed;
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::NewSeed(const Caller& caller,
                             const std::string& client_seed,
                             std::vector<EventRow>* events) {
  Refusal refusal = MayAct(caller);
  if (refusal == Refusal::kOk) refusal = HoldRun(caller, false);
  if (refusal != Refusal::kOk) return refusal;
  if (!client_seed.empty()) {
    refusal = ClientSeed(caller, client_seed, events);
    if (refusal != Refusal::kOk) return refusal;
  } else if (!WithinRate(caller.member)) {
    return Refusal::kRateLimited;
  }
  MemberRun* run = runs_.Get(caller.member);
  if (run == nullptr || run->ended()) return Refusal::kOk;
  if (batch_) batch_members_.insert(caller.member);
  return Rotate(caller, events);
}

bool RoomService::WithinRate(const std::string& member) {
  return rate_.Take(member, clock_->Now());
}

Refusal RoomService::Encode(const std::string& utf8, std::string* cp932) {
  if (utf8.size() > limits_.max_line_bytes) return Refusal::kBadLine;
  // One typed line: a newline or another control character would be typed
  // as more than one line, or mean nothing on a console.  A tab is typed.
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return Refusal::kBadLine;
  }
  std::string why;
  if (!encoder_->Encode(utf8, cp932, &why)) return Refusal::kBadLine;
  cp932->push_back('\n');
  return Refusal::kOk;
}

Refusal RoomService::Reveal(const Caller& gm, int64_t seq, EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (seq < 1) return Refusal::kNoSuchEvent;
  const std::vector<EventRow> found = Events(gm.room, seq - 1, 1, true);
  if (found.empty() || found[0].seq != seq ||
      found[0].kind != EventRow::Kind::kLine || !found[0].secret) {
    return Refusal::kNoSuchEvent;
  }
  // The reveal carries the line whole, in the name of the member who typed
  // it, for everyone.
  EventRow reveal = found[0];
  reveal.seq = 0;
  reveal.kind = EventRow::Kind::kReveal;
  reveal.secret = false;
  reveal.ref = seq;
  reveal.time = clock_->Now();
  if (AppendEvent(&reveal, TableStore::Change{}) == 0) {
    return Refusal::kStoreFailed;
  }
  *event = std::move(reveal);
  return Refusal::kOk;
}

Refusal RoomService::Remove(const Caller& gm, const std::string& member,
                            EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  const MemberRow* found = RoomOf(gm.room)->Member(member);
  if (found == nullptr || found->removed) return Refusal::kNoSuchMember;
  if (EndRuns(gm.room, {member}) != Refusal::kOk) return Refusal::kStoreFailed;
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kRemove;
  row.member = member;
  row.time = clock_->Now();
  TableStore::Change change;
  change.remove_member = true;
  RoomChanged(gm.room);
  if (AppendEvent(&row, std::move(change)) == 0) return Refusal::kStoreFailed;
  runs_.Drop(member);
  if (batch_) {
    batch_gone_.push_back(member);
  } else {
    rate_.Forget(member);
  }
  *event = std::move(row);
  return Refusal::kOk;
}

Refusal RoomService::Close(const Caller& gm, EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (room.closed) return Refusal::kRoomClosed;
  const std::vector<MemberRow> members = RoomOf(gm.room)->members;
  std::vector<std::string> present;
  for (const MemberRow& m : Present(members)) present.push_back(m.id);
  if (EndRuns(gm.room, present) != Refusal::kOk) return Refusal::kStoreFailed;
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kClose;
  row.time = clock_->Now();
  TableStore::Change change;
  change.close_room = true;
  RoomChanged(gm.room);
  if (AppendEvent(&row, std::move(change)) == 0) return Refusal::kStoreFailed;
  for (const MemberRow& m : members) {
    runs_.Drop(m.id);
    if (batch_) {
      batch_gone_.push_back(m.id);
    } else {
      rate_.Forget(m.id);
    }
  }
  *event = std::move(row);
  return Refusal::kOk;
}

Refusal RoomService::EndRuns(const std::string& room,
                             const std::vector<std::string>& members) {
  std::vector<EventRow> events;  // they reach the clients from the store
  for (const std::string& member : members) {
    // The member's run ends here, wherever it was running: the lease is
    // taken from its holder, whose later writes for it are refused.
    const Refusal held = HoldRun(Caller{room, member, false}, true);
    if (held != Refusal::kOk) return held;
    MemberRun* run = runs_.Get(member);
    if (run == nullptr || run->ended()) continue;
    const Refusal refusal = RevealSeed(Caller{room, member, false}, true,
                                       &events);
    if (refusal != Refusal::kOk) return refusal;
  }
  return Refusal::kOk;
}

Refusal RoomService::Export(const Caller& gm, fair::Export* out) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // The store's, as committed: the export is what anyone can check.
  return BuildRoomExport(store_, room, RoomOf(gm.room)->members,
                         static_cast<int64_t>(limits_.max_output_bytes), key_,
                         out)
             ? Refusal::kOk
             : Refusal::kStoreFailed;
}

Refusal RoomService::MemberFiles(const Caller& gm, const std::string& member,
                                 std::map<std::string, std::string>* files) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // A removed member's files stay: the game master may still want them.
  if (RoomOf(gm.room)->Member(member) == nullptr) {
    return Refusal::kNoSuchMember;
  }
  *files = store_->Files(member);
  return Refusal::kOk;
}

}  // namespace nuruka
