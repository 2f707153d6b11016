// The seeds' lifecycle, which the commands share (room_service.h, "Fair
// dice"): each member's next seed committed ahead, taken by a new run or
// by a run's next seed, rotated when it has rolled enough, and revealed
// once it rolls no more.
//
// Tested by room_service_test.cc and, through the exports that a verifier
// checks, by room_server_export_test.cc and shared_store_export_test.cc.
#include "table/room_service.h"

#include <memory>
#include <utility>

#include "fair/fair.h"
#include "table/member_run.h"

namespace nuruka {

Refusal RoomService::StartRun(const Caller& caller, bool secret,
                              std::vector<EventRow>* events) {
  runs_.Drop(caller.member);
  SeedRow seed;
  Refusal refusal = NextSeedOf(caller, 0, &seed, events);
  if (refusal != Refusal::kOk) return refusal;
  // Taking a second seed for the secret line would take one committed in
  // this very line, before its client seed could come.
  seed.one_line = secret;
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
  // What the verifier replays the run from, signed by the chain.
  event.run = row.id;
  event.commitment = fair::Commitment(seed.server_seed);
  event.client_seed = seed.client_seed;
  event.files = fair::FilesDigest(row.files_at_start);
  TableStore::Change change;
  change.files = std::move(start.files);
  change.run_id = row.id;
  change.run_ended = start.ended;
  // Without its events the run would differ from the store's: a later line
  // starts another instead.
  if (AppendEvent(&event, std::move(change)) == 0) return Refusal::kStoreFailed;
  events->push_back(std::move(event));
  if (start.ended) return Refusal::kOk;  // it never rolls
  refusal = CommitAhead(caller, row.id, &seed, events);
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
    const Refusal refusal = CommitAhead(caller, 0, nullptr, events);
    if (refusal != Refusal::kOk) return refusal;
  }
  return Refusal::kStoreFailed;
}

Refusal RoomService::CommitAhead(const Caller& caller, int64_t run,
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
  event.time = clock_->Now();
  TableStore::Change change;
  change.next_seed = next;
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
  // A seed that rolled a secret line only is published with the line.
  if (kept->seed.reveal_seq != 0 || kept->seed.one_line) return Refusal::kOk;
  if (batch_) batch_members_.insert(caller.member);
  TableStore::Change change;
  change.run_id = kept->run->id();
  change.reveal_seed = true;
  change.run_ended = end_run && !kept->run->ended();
  EventRow event;
  event.kind = EventRow::Kind::kSeedReveal;
  event.run = kept->run->id();
  event.commitment = fair::Commitment(kept->seed.server_seed);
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
    refusal = CommitAhead(caller, kept->run->id(), &seed, events);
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

Refusal RoomService::TakeSecretSeed(const Caller& caller, std::size_t line,
                                    SeedRow* seed,
                                    std::vector<EventRow>* events) {
  Refusal refusal = NextSeedOf(caller, line, seed, events);
  if (refusal != Refusal::kOk) return refusal;
  seed->one_line = true;
  // Committed before the line rolls: should the line not be stored after
  // all, the seed is lost, never rolled twice.
  return CommitAhead(caller, 0, nullptr, events);
}

Refusal RoomService::RevealSecretSeed(const Caller& gm, const EventRow& line,
                                      std::vector<EventRow>* events) {
  // Rare (the game master shows a secret): the room's runs are read whole.
  std::vector<RunRow> runs;
  if (!store_->RoomRuns(gm.room, &runs)) return Refusal::kStoreFailed;
  const RunRow* run = nullptr;
  for (const RunRow& r : runs) {
    if (r.id == line.run) run = &r;
  }
  if (run == nullptr) return Refusal::kOk;
  for (const SeedRow& seed : run->seeds) {
    if (!seed.one_line || seed.reveal_seq != 0 ||
        fair::Commitment(seed.server_seed) != line.commitment) {
      continue;
    }
    EventRow event;
    event.room = gm.room;
    event.kind = EventRow::Kind::kSeedReveal;
    event.member = line.member;
    event.run = line.run;
    event.commitment = line.commitment;
    event.server_seed = fair::Hex(seed.server_seed);
    event.time = clock_->Now();
    TableStore::Change change;
    change.run_id = line.run;
    change.reveal_seed = true;
    if (AppendEvent(&event, std::move(change)) == 0) {
      return Refusal::kStoreFailed;
    }
    events->push_back(std::move(event));
  }
  return Refusal::kOk;  // a secret from before seeds of one line has none
}

}  // namespace nuruka
