#include "table/store/append_plan.h"

#include <algorithm>

#include "table/store/event_chain.h"

namespace nuruka {
namespace {

using Change = TableStore::Change;

// What only a run still running may do; a seed is revealed after the run's
// last line, or when it ends for another reason.
bool RunsOn(const Change& change) {
  return !change.fed_line.empty() || change.run_ended ||
         change.new_seed.has_value();
}
bool SeedsMember(const Change& change) {
  return change.next_seed.has_value() || change.client_seed.has_value();
}

// Why the event may not be appended, or "".
const char* Refusal(const AppendFacts& facts, const EventRow& event,
                    const Change& change) {
  if (!facts.room_closed) return "appending: no such room";
  if (*facts.room_closed) return "appending: the room is closed";
  if (change.lease && !(facts.lease && *facts.lease == *change.lease)) {
    return "appending: the run's lease has gone to another process";
  }
  if (!event.member.empty()) {
    if (!facts.member_removed) return "appending: no such member in the room";
    // A removed member does nothing more; the game master may still reveal
    // what they rolled in secret.
    const bool own_act = (event.kind != EventRow::Kind::kReveal &&
                          event.kind != EventRow::Kind::kSeedReveal) ||
                         !change.files.empty() || RunsOn(change) ||
                         SeedsMember(change) || change.remove_member;
    if (*facts.member_removed && own_act) {
      return "appending: the member was removed";
    }
  } else if (!change.files.empty() || change.remove_member ||
             SeedsMember(change)) {
    return "appending: files, seeds or a removal without a member";
  }
  if (ReadsFor(event, change).run) {
    if (!facts.run_ended) return "appending: no such run of the member";
    if (RunsOn(change) && *facts.run_ended) {
      return "appending: the run has ended";
    }
  }
  if (facts.last_seq != 0 && facts.last_hash.size() != fair::Bytes32().size()) {
    return "appending: the room's last event has no chain hash";
  }
  return "";
}

}  // namespace

const char kNoSecretSeed[] = "appending: the run has no secret seed";

AppendReads ReadsFor(const EventRow& event, const Change& change) {
  AppendReads reads;
  reads.lease = change.lease.has_value();
  reads.member = !event.member.empty();
  reads.run = RunsOn(change) || change.reveal_seed;
  return reads;
}

AppendPlan PlanAppend(const AppendFacts& facts, const EventRow& event,
                      const Change& change) {
  AppendPlan plan;
  plan.refusal = Refusal(facts, event, change);
  if (!plan.refusal.empty()) return plan;
  // The seq follows the room's last event, and the chain goes on from its
  // hash.
  fair::Bytes32 prev = fair::kChainStart;
  if (facts.last_seq != 0) {
    std::copy(facts.last_hash.begin(), facts.last_hash.end(), prev.begin());
  }
  plan.event = event;
  plan.event.seq = facts.last_seq + 1;
  LinkEvent(&plan.event, prev);

  using Kind = AppendWrite::Kind;
  auto write = [&plan](Kind kind, bool wanted) {
    if (wanted) plan.writes.push_back(AppendWrite{kind, {}});
  };
  write(Kind::kEvent, true);
  for (const auto& file : change.files) {
    plan.writes.push_back(AppendWrite{Kind::kFile, file.first});
  }
  write(Kind::kFedLine, !change.fed_line.empty());
  write(Kind::kNewSeed, change.new_seed.has_value());
  write(Kind::kNextSeed, change.next_seed.has_value());
  write(Kind::kClientSeed, change.client_seed.has_value());
  write(Kind::kRevealSeed, change.reveal_seed);
  write(Kind::kEndRun, change.run_ended);
  write(Kind::kRemoveMember, change.remove_member);
  write(Kind::kCloseRoom, change.close_room);
  write(Kind::kAnnounce, true);
  return plan;
}

}  // namespace nuruka
