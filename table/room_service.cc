// The service itself: what it keeps and how it is kept true to the store
// (the batch, the rooms in memory, the events' tails, the shared store's
// leases), who comes in and who is calling, and what each may read.  The
// other commands are in room_service_lines.cc (a member's) and
// room_service_game_master.cc, the seeds' lifecycle in
// room_service_seeds.cc.
//
// Tested by room_service_test.cc.
#include "table/room_service.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "fair/chain.h"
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
  // A client seed that comes with the join is known before the first
  // commitment, so it could be ground against: the member's seeds take
  // only client seeds given after their commitment (ClientSeed).
  row.client_seed.clear();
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
  if (CommitAhead(Caller{room, row.id, false}, 0, nullptr, &seeds) !=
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
    // The seal alone: the chain stays checkable, and without the salt no
    // guess of the line or output can be tested against it.
    seen.sealed = fair::SealedDigest(event.salt, event.line, event.output,
                                     event.output_cut);
    seen.line.clear();
    seen.output.clear();
    seen.output_cut = false;
    seen.salt.clear();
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

}  // namespace nuruka
