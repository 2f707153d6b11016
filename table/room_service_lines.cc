// The members' commands: a typed line, and the choice of seeds.
//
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

#include <map>
#include <utility>

#include "fair/fair.h"
#include "fair/shown_output.h"
#include "table/line_work.h"
#include "table/member_run.h"
#include "text/typed_line.h"

namespace nuruka {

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
  const bool starts = run == nullptr;
  if (starts) {
    refusal = StartRun(caller, secret, events);
    if (refusal != Refusal::kOk) return refusal;
    RunCache::Kept* started = runs_.Find(caller.member);
    if (started == nullptr) return Refusal::kOk;  // ended at its start
    run = started->run.get();
  }
  // A secret line rolls on a seed of its own, so that the run's seed, once
  // revealed, tells nothing of it (doc/fair-dice.md, "Secret lines"): the
  // member's next seed, or the run's first if the line starts the run.
  // Before a public line: if the dice's generator could be foreseen from
  // what it showed, or its seed is public or spent on a secret, a new seed
  // takes over (fair.h).
  const SeedRow& own = runs_.Find(caller.member)->seed;
  SeedRow keyed;
  if (secret && !starts) {
    SeedRow taken;
    refusal = TakeSecretSeed(caller, run->lines_fed(), &taken, events);
    if (refusal != Refusal::kOk) return refusal;
    run->RollNextLineOn(
        fair::KeyFromSeeds(taken.server_seed, taken.client_seed));
    keyed = taken;
  } else if (!secret &&
             (own.reveal_seq != 0 || own.one_line ||
              run->outputs_since_seeding() >= fair::kOutputsPerKey)) {
    refusal = Rotate(caller, events);
    if (refusal != Refusal::kOk) return refusal;
  }
  if (!secret || starts) keyed = runs_.Find(caller.member)->seed;

  if (batch_) batch_members_.insert(caller.member);
  MemberRun::Step step = run->Feed(cp932);
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kLine;
  event.member = caller.member;
  event.secret = secret;
  if (secret) event.salt = fair::NewSalt();
  event.run = run->id();
  event.commitment = fair::Commitment(keyed.server_seed);
  event.client_seed = keyed.client_seed;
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
  if (secret && !starts) change.new_seed = keyed;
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
  // Given after the commitment it answers: the server could not choose the
  // seed knowing it.
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kSeedClient;
  event.member = caller.member;
  event.ref = next.commit_seq;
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

}  // namespace nuruka
