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
#include <chrono>
#include <iterator>
#include <utility>

#include "fair/chain.h"
#include "fair/shown_output.h"
#include "table/store/event_chain.h"
#include "text/utf8.h"
#include "table/line_work.h"
#include "table/member_run.h"
#include "table/tokens.h"
#include "text/typed_line.h"

namespace nuruka {
namespace {

// A name: UTF-8, 1 to max_bytes bytes, no control character (C0, DEL or
// C1), since names are shown to everyone in the room.
bool GoodName(const std::string& name, std::size_t max_bytes) {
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

// Members no longer removed, without their token hashes.
std::vector<MemberRow> Present(std::vector<MemberRow> members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const MemberRow& m) { return m.removed; }),
                members.end());
  return members;
}

// What an event holds in memory, about.
std::size_t EventBytes(const EventRow& e) {
  return sizeof(EventRow) + e.room.size() + e.member.size() + e.line.size() +
         e.output.size() + e.text.size() + e.commitment.size() +
         e.client_seed.size() + e.server_seed.size();
}

// The events that come of what a member's run does, and so are written
// only under its lease.
bool RunEvent(EventRow::Kind kind) {
  return kind == EventRow::Kind::kLine || kind == EventRow::Kind::kRunStart ||
         kind == EventRow::Kind::kSeedCommit ||
         kind == EventRow::Kind::kSeedReveal;
}

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const MemberRow* FindMember(const std::vector<MemberRow>& members,
                            const std::string& id) {
  for (const MemberRow& m : members) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace

RoomService::RoomService(TableStore* store, Clock* clock, TableLimits limits,
                         const fair::ServerKey* key)
    : store_(store),
      clock_(clock),
      limits_(limits),
      key_(key),
      rate_(limits.lines_per_window, limits.window_seconds),
      encoder_(TypedLineEncoder::Create()) {}

RoomService::~RoomService() = default;

void RoomService::BeginBatch() {
  if (batch_) return;
  // Shared, each call is a transaction of its own: a batch would hold the
  // row locks of every room it touched until its end, and two processes'
  // batches could each wait for the other's.  One call locks its room, then
  // at most the run's lease, always in that order.
  if (!process_.empty()) return;
  // A store that cannot open a batch commits each call on its own, which
  // is as durable: EndBatch then has nothing left to do.
  batch_ = store_->Begin();
}

bool RoomService::EndBatch() {
  if (!batch_) return true;
  batch_ = false;
  const bool committed = store_->Commit();
  if (committed) {
    for (const EventRow& event : batch_events_) AddToTail(event);
    for (const std::string& member : batch_gone_) rate_.Forget(member);
  } else {
    store_->Rollback();
    // What the batch did to runs and rooms in memory is not in the store:
    // forget it, to be rebuilt from the store.  The tails never held the
    // batch's events.  Rate windows keep the lines counted: a refused line
    // counts too.
    for (const std::string& member : batch_members_) {
      DropRun(member);
      leases_.erase(member);  // taken, perhaps, in the batch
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
  runs_.clear();
  runs_by_use_.clear();
  runs_files_bytes_ = 0;
  rooms_.clear();
  tails_.clear();
  tails_bytes_ = 0;
  // Shared, a run is built where its lease is taken, when it is used.
  if (!process_.empty()) return;
  // The runs past the bound would only be dropped again: they are rebuilt
  // when next used.
  for (const RoomRow& room : store_->AllRooms()) {
    if (room.closed) continue;
    for (const MemberRow& member : Present(store_->Members(room.id))) {
      if (runs_.size() >= limits_.max_runs) return;
      RunOf(member.id);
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
  if (refusal == Refusal::kBadToken && !process_.empty()) {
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
  const MemberRow* member = FindMember(found->members, caller.member);
  if (member == nullptr || member->removed) return Refusal::kBadToken;
  return Refusal::kOk;
}

bool RoomService::WithinRate(const std::string& member) {
  return rate_.Take(member, clock_->Now());
}

Refusal RoomService::Encode(const std::string& utf8, std::string* cp932) {
  if (utf8.size() > limits_.max_line_bytes || encoder_ == nullptr) {
    return Refusal::kBadLine;
  }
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

MemberRun* RoomService::RunOf(const std::string& member) {
  auto found = runs_.find(member);
  if (found != runs_.end()) {
    RunUsed(member);
    return found->second.run.get();
  }
  const std::optional<RunRow> row = store_->LatestRun(member);
  // A run without a seed was never committed to (or is from before fair
  // dice): it rolls no more, and the next line starts a new one.
  if (!row || row->ended || row->seeds.empty()) return nullptr;
  return KeepRun(member, std::make_unique<MemberRun>(*row, clock_),
                 row->seeds.back());
}

MemberRun* RoomService::KeepRun(const std::string& member,
                                std::unique_ptr<MemberRun> run,
                                const SeedRow& seed) {
  DropRun(member);
  MemberRun* raw = run.get();
  runs_by_use_.push_front(member);
  CachedRun& cached = runs_[member];
  cached.run = std::move(run);
  cached.seed = seed;
  cached.place = runs_by_use_.begin();
  RunUsed(member);
  // Built inside a batch, the run may hold lines the batch has not yet
  // made durable.
  if (batch_) batch_members_.insert(member);
  // The run just kept stays, whatever its size.
  while (runs_.size() > 1 &&
         (runs_.size() > limits_.max_runs ||
          runs_files_bytes_ > limits_.max_runs_files_bytes)) {
    const std::string idle = runs_by_use_.back();
    DropRun(idle);
    // Shared, its lease goes with it: leases are renewed only for the runs
    // held in memory, however many members this process has served.
    auto held = leases_.find(idle);
    if (held != leases_.end()) {
      leases_.erase(held);
      store_->ReleaseLease(idle, process_);
    }
  }
  return raw;
}

void RoomService::RunUsed(const std::string& member) {
  CachedRun& cached = runs_.at(member);
  runs_by_use_.splice(runs_by_use_.begin(), runs_by_use_, cached.place);
  runs_files_bytes_ -= cached.files_bytes;
  cached.files_bytes = cached.run->files_bytes();
  runs_files_bytes_ += cached.files_bytes;
}

void RoomService::DropRun(const std::string& member) {
  auto found = runs_.find(member);
  if (found == runs_.end()) return;
  runs_files_bytes_ -= found->second.files_bytes;
  runs_by_use_.erase(found->second.place);
  runs_.erase(found);
}

int64_t RoomService::AppendEvent(EventRow* event, TableStore::Change change) {
  // What a member's run does is written only while this process holds its
  // lease: if another has taken it since, the store refuses.
  auto held = leases_.end();
  if (RunEvent(event->kind) && !event->member.empty()) {
    held = leases_.find(event->member);
    if (held != leases_.end()) change.lease = held->second.lease;
  }
  if (store_->Append(event, change) == 0) {
    if (held != leases_.end()) leases_.erase(held);  // taken again if need be
    return 0;
  }
  if (batch_) {
    batch_events_.push_back(*event);
  } else {
    AddToTail(*event);
  }
  return event->seq;
}

Refusal RoomService::StartRun(const Caller& caller,
                              std::vector<EventRow>* events) {
  DropRun(caller.member);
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
  KeepRun(caller.member, std::move(run), seed);
  return Refusal::kOk;
}

Refusal RoomService::NextSeedOf(const Caller& caller, std::size_t from_line,
                                SeedRow* seed, std::vector<EventRow>* events) {
  for (int tries = 0; tries < 2; ++tries) {
    const RoomCache* room = RoomOf(caller.room);
    const MemberRow* member =
        room == nullptr ? nullptr : FindMember(room->members, caller.member);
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
      room == nullptr ? nullptr : FindMember(room->members, caller.member);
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
  auto found = runs_.find(caller.member);
  if (found == runs_.end()) return Refusal::kOk;
  CachedRun& cached = found->second;
  // A seed revealed already rolls no more: the run takes a new one before
  // its next line (Line), or has none left to roll (a removal, a closing).
  if (cached.seed.reveal_seq != 0) return Refusal::kOk;
  if (batch_) batch_members_.insert(caller.member);
  TableStore::Change change;
  change.run_id = cached.run->id();
  change.reveal_seed = true;
  change.run_ended = end_run && !cached.run->ended();
  EventRow event;
  event.kind = EventRow::Kind::kSeedReveal;
  event.run = cached.run->id();
  event.server_seed = fair::Hex(cached.seed.server_seed);
  event.room = caller.room;
  event.member = caller.member;
  event.time = clock_->Now();
  if (AppendEvent(&event, std::move(change)) == 0) {
    DropRun(caller.member);  // rebuilt from the store
    return Refusal::kStoreFailed;
  }
  cached.seed.reveal_seq = event.seq;
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::Rotate(const Caller& caller,
                            std::vector<EventRow>* events) {
  Refusal refusal = RevealSeed(caller, false, events);
  if (refusal != Refusal::kOk) return refusal;
  CachedRun& cached = runs_.at(caller.member);
  SeedRow seed;
  refusal = NextSeedOf(caller, cached.run->lines_fed(), &seed, events);
  if (refusal == Refusal::kOk) {
    refusal = CommitAhead(caller, nullptr, cached.run->id(), &seed, events);
  }
  if (refusal != Refusal::kOk) {
    // The old seed is public: the run must not roll on with it.  Rebuilt
    // from the store, it takes a new seed before its next line.
    DropRun(caller.member);
    return refusal;
  }
  cached.run->Rekey(fair::KeyFromSeeds(seed.server_seed, seed.client_seed));
  cached.seed = seed;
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
  MemberRun* run = RunOf(caller.member);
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
    auto started = runs_.find(caller.member);
    if (started == runs_.end()) return Refusal::kOk;  // ended at its start
    run = started->second.run.get();
  }
  // Before the dice's generator could be foreseen from what it showed, or
  // if its seed is public already, a new seed takes over (fair.h).
  const SeedRow& seed = runs_.at(caller.member).seed;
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
    DropRun(caller.member);  // rebuilt from the store, without the line
    return Refusal::kStoreFailed;
  }
  RunUsed(caller.member);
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
  MemberRun* run = RunOf(caller.member);
  if (run == nullptr || run->ended()) return Refusal::kOk;
  if (batch_) batch_members_.insert(caller.member);
  return Rotate(caller, events);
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
  const MemberRow* found = FindMember(RoomOf(gm.room)->members, member);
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
  DropRun(member);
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
    DropRun(m.id);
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
    MemberRun* run = RunOf(member);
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
  *out = fair::Export();
  out->room = room.id;
  out->room_name = room.name;
  out->output_cap = static_cast<int64_t>(limits_.max_output_bytes);
  std::map<std::string, std::string> names;
  for (const MemberRow& m : RoomOf(gm.room)->members) names[m.id] = m.name;
  // The store's, as committed: the export is what anyone can check.
  constexpr int kPage = 1000;
  for (int64_t after = 0;;) {
    const std::vector<EventRow> page = store_->EventsAfter(room.id, after, kPage);
    for (const EventRow& e : page) {
      fair::ExportEvent exported;
      exported.event = ChainEventOf(e);
      exported.name = e.member.empty() ? "" : names[e.member];
      exported.prev = e.prev;
      exported.hash = e.hash;
      out->events.push_back(std::move(exported));
    }
    if (static_cast<int>(page.size()) < kPage) break;
    after = page.back().seq;
  }
  std::vector<RunRow> runs;
  if (!store_->RoomRuns(room.id, &runs)) return Refusal::kStoreFailed;
  for (RunRow& run : runs) {
    if (run.seeds.empty()) continue;  // never rolled under a commitment
    fair::ExportRun exported;
    exported.id = run.id;
    exported.member = run.member;
    exported.start_time = run.start_time;
    exported.play_log = run.play_log;
    exported.files_at_start = std::move(run.files_at_start);
    exported.start_output = std::move(run.start_output);
    for (const SeedRow& seed : run.seeds) {
      fair::ExportSeed s;
      s.from_line = seed.from_line;
      s.commit_seq = seed.commit_seq;
      s.commitment = fair::Commitment(seed.server_seed);
      s.client_seed = seed.client_seed;
      s.reveal_seq = seed.reveal_seq;
      // A seed that may still roll stays secret.
      if (seed.reveal_seq != 0) s.server_seed = fair::Hex(seed.server_seed);
      exported.seeds.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
      exported.lines.push_back(
          {run.line_seqs[i], std::move(run.lines[i]),
           std::move(run.line_outputs[i])});
    }
    out->runs.push_back(std::move(exported));
  }
  if (!out->events.empty()) {
    out->head_seq = out->events.back().event.seq;
    out->head_hash = out->events.back().hash;
  }
  if (key_ != nullptr) {
    out->server_key = key_->public_key();
    out->head_signature =
        key_->Sign(fair::HeadMessage(out->room, out->head_seq, out->head_hash));
  }
  return Refusal::kOk;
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

void RoomService::AddToTail(const EventRow& event) {
  auto [tail, added] = tails_.try_emplace(event.room);
  Tail& t = tail->second;
  // Another process may have appended the events between (a shared store):
  // they are read, unless they are too many to be worth it.
  if (!t.events.empty() && t.events.back().seq < event.seq - 1 &&
      event.seq - 1 - t.events.back().seq <=
          static_cast<int64_t>(limits_.tail_events)) {
    const int64_t last = t.events.back().seq;
    for (const EventRow& e : store_->EventsAfter(
             event.room, last, static_cast<int>(event.seq - 1 - last))) {
      if (e.seq != t.events.back().seq + 1) break;
      PushTail(&t, e);
    }
  }
  // A tail must end at the room's last event; one that does not starts
  // again here.
  if (!t.events.empty() && t.events.back().seq != event.seq - 1) {
    tails_bytes_ -= t.bytes;
    t.events.clear();
    t.bytes = 0;
  }
  PushTail(&t, event);
  t.used = ++use_count_;
  t.used_time = clock_->Now();

  // Over the budget, the tails used least recently go first; now and then
  // the idle ones go as well.  A scan of every room is cheap beside the
  // lines that lead to it.
  const bool sweep = ++tail_appends_ % 256 == 0;
  while (tails_bytes_ > limits_.tails_bytes || sweep) {
    auto oldest = tails_.end();
    for (auto it = tails_.begin(); it != tails_.end();) {
      if (sweep &&
          it->second.used_time + limits_.tail_idle_seconds < t.used_time) {
        DropTail(it++);
        continue;
      }
      if (it != tail &&
          (oldest == tails_.end() || it->second.used < oldest->second.used)) {
        oldest = it;
      }
      ++it;
    }
    if (tails_bytes_ <= limits_.tails_bytes || oldest == tails_.end()) break;
    DropTail(oldest);
  }
}

void RoomService::PushTail(Tail* t, const EventRow& event) {
  const std::size_t bytes = EventBytes(event);
  t->events.push_back(event);
  t->bytes += bytes;
  tails_bytes_ += bytes;
  while (t->events.size() > 1 && (t->events.size() > limits_.tail_events ||
                                  t->bytes > limits_.tail_bytes)) {
    const std::size_t front = EventBytes(t->events.front());
    t->bytes -= front;
    tails_bytes_ -= front;
    t->events.pop_front();
  }
}

void RoomService::DropTail(std::map<std::string, Tail>::iterator tail) {
  tails_bytes_ -= tail->second.bytes;
  tails_.erase(tail);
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
  auto tail = tails_.find(room);
  if (tail != tails_.end() && !tail->second.events.empty() &&
      after >= tail->second.events.front().seq - 1) {
    Tail& t = tail->second;
    t.used = ++use_count_;
    t.used_time = clock_->Now();
    const int64_t front = t.events.front().seq;
    for (std::size_t i =
             static_cast<std::size_t>(std::max<int64_t>(after - front + 1, 0));
         i < t.events.size() && static_cast<int>(events.size()) < limit; ++i) {
      events.push_back(t.events[i]);
    }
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

Refusal RoomService::MemberFiles(const Caller& gm, const std::string& member,
                                 std::map<std::string, std::string>* files) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // A removed member's files stay: the game master may still want them.
  if (FindMember(RoomOf(gm.room)->members, member) == nullptr) {
    return Refusal::kNoSuchMember;
  }
  *files = store_->Files(member);
  return Refusal::kOk;
}

void RoomService::ShareStore(const std::string& process, int64_t lease_ms,
                             std::function<int64_t()> now_ms) {
  process_ = process;
  lease_ms_ = lease_ms;
  lease_now_ = now_ms ? std::move(now_ms) : SteadyMilliseconds;
}

Refusal RoomService::HoldRun(const Caller& caller, bool force) {
  if (process_.empty()) return Refusal::kOk;
  const int64_t now = lease_now_();
  auto held = leases_.find(caller.member);
  // Renewed in time, the lease is still this process's (and were it not,
  // the store would refuse what the run writes).
  if (held != leases_.end() && held->second.fresh_until > now) {
    return Refusal::kOk;
  }
  auto yielded = yielded_until_.find(caller.member);
  if (yielded != yielded_until_.end()) {
    if (yielded->second > now && !force) return Refusal::kRunBusy;
    yielded_until_.erase(yielded);
  }
  RunLease lease;
  switch (store_->TakeLease(caller.room, caller.member, process_, lease_ms_,
                            force, &lease)) {
    case TableStore::LeaseTake::kBusy:
      // Its holder has been asked to let it go; the caller tries again.
      if (held != leases_.end()) leases_.erase(held);
      DropRun(caller.member);
      return Refusal::kRunBusy;
    case TableStore::LeaseTake::kFailed:
      return Refusal::kStoreFailed;
    case TableStore::LeaseTake::kHeld:
    case TableStore::LeaseTake::kTaken:
      break;
  }
  if (held == leases_.end() || !(held->second.lease == lease)) {
    // Another process may have run it since: what is kept here of the run
    // and of the member's seeds is stale.
    DropRun(caller.member);
    RoomChanged(caller.room);
  }
  leases_[caller.member] = HeldLease{lease, now + lease_ms_ / 2};
  if (batch_) batch_members_.insert(caller.member);
  return Refusal::kOk;
}

void RoomService::RenewLeases() {
  if (process_.empty() || leases_.empty()) return;
  const int64_t now = lease_now_();
  if (!store_->RenewLeases(process_, lease_ms_)) return;
  // A lease this process lost meanwhile is not renewed by the store; the
  // run's next write finds that out.
  for (auto& [member, held] : leases_) held.fresh_until = now + lease_ms_ / 2;
}

void RoomService::Release(const std::string& member) {
  auto held = leases_.find(member);
  if (held == leases_.end()) return;
  leases_.erase(held);
  DropRun(member);
  store_->ReleaseLease(member, process_);
  // The process that asked gets its turn: a member playing on two
  // processes at once would otherwise see the one that let go take the
  // run straight back with its next line.
  const int64_t now = lease_now_();
  if (yielded_until_.size() >= 1024) {
    for (auto it = yielded_until_.begin(); it != yielded_until_.end();) {
      it = it->second <= now ? yielded_until_.erase(it) : std::next(it);
    }
  }
  yielded_until_[member] = now + lease_ms_ / 10;
}

void RoomService::Heard(const std::string& room, int64_t seq,
                        EventRow::Kind kind) {
  // Who is in the room, and whether it is open, may have changed.
  if (kind == EventRow::Kind::kJoin || kind == EventRow::Kind::kRemove ||
      kind == EventRow::Kind::kClose) {
    RoomChanged(room);
  }
  auto tail = tails_.find(room);
  if (tail == tails_.end() || tail->second.events.empty()) return;
  Tail& t = tail->second;
  const int64_t last = t.events.back().seq;
  if (seq <= last) return;
  // Up to `seq` only: past it may be this process's own batch, not yet
  // committed.
  if (seq - last > static_cast<int64_t>(limits_.tail_events)) {
    DropTail(tail);
    return;
  }
  for (const EventRow& e :
       store_->EventsAfter(room, last, static_cast<int>(seq - last))) {
    if (e.seq != t.events.back().seq + 1) break;
    PushTail(&t, e);
  }
  if (t.events.back().seq != seq) DropTail(tail);
}

void RoomService::Forget() {
  rooms_.clear();
  tails_.clear();
  tails_bytes_ = 0;
}

RefusalBound RoomService::Bound(Refusal r, const Caller& caller) const {
  RefusalBound bound = BoundOf(r, limits_);
  if (r == Refusal::kRateLimited && !caller.member.empty()) {
    bound.retry_after = rate_.RetryAfter(caller.member, clock_->Now());
  }
  return bound;
}

}  // namespace nuruka
