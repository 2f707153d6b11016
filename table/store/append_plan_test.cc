// What an append decides, for every store: each case names what the store
// read, the event and its Change, and the refusal or the writes it plans.
#include "table/store/append_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/store/event_chain.h"

namespace nuruka {
namespace {

using Change = TableStore::Change;
using Kind = AppendWrite::Kind;

// What a store reads for a member's event in an open room whose run 5 is
// running, under lease p/1, after the room's event 7.
AppendFacts Usual() {
  AppendFacts facts;
  // room_closed, member_removed and run_ended are optional: a reset one means the store found no
  // such row, as the "no such room", "no such member" and "no such run" cases below show.
  facts.room_closed = false;
  facts.lease = RunLease{"p", 1};
  facts.member_removed = false;
  facts.run_ended = false;
  // With seq 7 as the last event, every accepted case here expects the planned event to get seq 8.
  facts.last_seq = 7;
  // Exactly 32 bytes, the size of a chain hash. The loop below expects prev to be all 0x07 to
  // match, and the "short" case shows that a hash of another length is refused.
  facts.last_hash = std::string(32, '\x07');
  return facts;
}

EventRow Event(EventRow::Kind kind, const std::string& member) {
  EventRow event;
  event.room = "a";
  event.kind = kind;
  event.member = member;
  event.line = "2d6";
  return event;
}

// Feeds a line to run 5 under lease p/1, the same lease that Usual() reads, so the lease check
// passes unless a case changes the facts.
Change FedLine() {
  Change change;
  change.run_id = 5;
  change.fed_line = "2d6\n";
  change.lease = RunLease{"p", 1};
  return change;
}

// Expected writes with an empty name. Only kFile writes carry a name, so the case that writes
// files spells its writes out.
std::vector<AppendWrite> Writes(std::vector<Kind> kinds) {
  std::vector<AppendWrite> writes;
  for (Kind kind : kinds) writes.push_back(AppendWrite{kind, {}});
  return writes;
}

TEST(AppendPlanTest, RefusesOrPlansTheWrites) {
  using K = EventRow::Kind;
  struct Case {
    const char* what;
    AppendFacts facts;
    EventRow event;
    Change change;
    const char* refusal;  // a part of it; "" for none
    std::vector<AppendWrite> writes;
  };
  // Copies Usual() and applies one edit, so each case differs from the baseline only in the facts
  // it names.
  auto facts = [](auto change) {
    AppendFacts f = Usual();
    change(f);
    return f;
  };
  // Does the same for a Change: it takes the Change by value, edits the copy and returns it.
  auto with = [](Change c, auto change) {
    change(c);
    return c;
  };
  // A fed line plans three writes in this order: the event, the fed line, then the announcement.
  const std::vector<AppendWrite> line = Writes({Kind::kEvent, Kind::kFedLine, Kind::kAnnounce});
  const std::vector<Case> cases = {
      {"a member's line", Usual(), Event(K::kLine, "m"), FedLine(), "", line},
      {"the room's first event",
       facts([](AppendFacts& f) { f.last_seq = 0; f.last_hash.clear(); }),
       Event(K::kLine, "m"), FedLine(), "", line},
      {"an unknown room",
       facts([](AppendFacts& f) { f.room_closed.reset(); }),
       Event(K::kLine, "m"), FedLine(), "no such room", {}},
      {"a closed room, checked before the member",
       facts([](AppendFacts& f) {
         // member_removed is reset too, so if the member were checked first the refusal would read
         // "no such member". Expecting "room is closed" pins the order of the checks.
         f.room_closed = true;
         f.member_removed.reset();
       }),
       Event(K::kLine, "m"), FedLine(), "room is closed", {}},
      {"a lease taken by another",
       facts([](AppendFacts& f) { f.lease = RunLease{"q", 2}; }),
       Event(K::kLine, "m"), FedLine(), "lease has gone", {}},
      {"a lease taken back, a new epoch",
       facts([](AppendFacts& f) { f.lease = RunLease{"p", 3}; }),
       Event(K::kLine, "m"), FedLine(), "lease has gone", {}},
      {"a lease never taken",
       facts([](AppendFacts& f) { f.lease.reset(); }),
       Event(K::kLine, "m"), FedLine(), "lease has gone", {}},
      {"a member not in the room",
       facts([](AppendFacts& f) { f.member_removed.reset(); }),
       Event(K::kLine, "m"), FedLine(), "no such member", {}},
      {"a removed member's line",
       facts([](AppendFacts& f) { f.member_removed = true; }),
       Event(K::kLine, "m"), FedLine(), "member was removed", {}},
      {"a removed member's secret line revealed",
       facts([](AppendFacts& f) { f.member_removed = true; }),
       Event(K::kReveal, "m"), Change(), "",
       Writes({Kind::kEvent, Kind::kAnnounce})},
      {"a removed member's seed revealed, the run ended",
       facts([](AppendFacts& f) {
         // A removed member and an ended run refuse a line, but not a seed reveal: this case
         // expects no refusal.
         f.member_removed = true;
         f.run_ended = true;
       }),
       Event(K::kSeedReveal, "m"),
       with(Change(), [](Change& c) { c.run_id = 5; c.reveal_seed = true; }),
       "", Writes({Kind::kEvent, Kind::kRevealSeed, Kind::kAnnounce})},
      {"a reveal that writes a removed member's files",
       facts([](AppendFacts& f) { f.member_removed = true; }),
       Event(K::kReveal, "m"),
       with(Change(),
            [](Change& c) { c.files.emplace("log", FileChange::Appended("x")); }),
       "member was removed", {}},
      {"the game master's files",
       Usual(), Event(K::kLine, ""),
       with(Change(),
            [](Change& c) { c.files.emplace("log", FileChange::Appended("x")); }),
       "without a member", {}},
      {"the game master's client seed", Usual(), Event(K::kSeedCommit, ""),
       with(Change(), [](Change& c) { c.client_seed = "x"; }),
       "without a member", {}},
      {"the game master's close", Usual(), Event(K::kClose, ""),
       with(Change(), [](Change& c) { c.close_room = true; }), "",
       Writes({Kind::kEvent, Kind::kCloseRoom, Kind::kAnnounce})},
      {"a run not the member's",
       facts([](AppendFacts& f) { f.run_ended.reset(); }),
       Event(K::kLine, "m"), FedLine(), "no such run", {}},
      {"a line fed to an ended run",
       facts([](AppendFacts& f) { f.run_ended = true; }),
       Event(K::kLine, "m"), FedLine(), "run has ended", {}},
      {"an ended run ended again",
       facts([](AppendFacts& f) { f.run_ended = true; }),
       Event(K::kLine, "m"),
       with(Change(), [](Change& c) { c.run_id = 5; c.run_ended = true; }),
       "run has ended", {}},
      {"an ended run's new seed",
       facts([](AppendFacts& f) { f.run_ended = true; }),
       Event(K::kSeedCommit, "m"),
       with(Change(), [](Change& c) { c.run_id = 5; c.new_seed = SeedRow(); }),
       "run has ended", {}},
      {"a last event without its chain hash",
       facts([](AppendFacts& f) { f.last_hash = "short"; }),
       Event(K::kLine, "m"), FedLine(), "no chain hash", {}},
      {"everything at once, in order",
       Usual(), Event(K::kRemove, "m"),
       with(FedLine(),
            [](Change& c) {
              // File b is inserted before file a, yet the expected writes list a before b. Every
              // other kind sits in a fixed order between the event and the announcement.
              c.files.emplace("b", FileChange::Removed());
              c.files.emplace("a", FileChange::Appended("x"));
              c.new_seed = SeedRow();
              c.next_seed = fair::ServerSeed();
              c.client_seed = "c";
              c.reveal_seed = true;
              c.run_ended = true;
              c.remove_member = true;
              c.close_room = true;
            }),
       "",
       {{Kind::kEvent, ""}, {Kind::kFile, "a"}, {Kind::kFile, "b"},
        {Kind::kFedLine, ""}, {Kind::kNewSeed, ""}, {Kind::kNextSeed, ""},
        {Kind::kClientSeed, ""}, {Kind::kRevealSeed, ""}, {Kind::kEndRun, ""},
        {Kind::kRemoveMember, ""}, {Kind::kCloseRoom, ""},
        {Kind::kAnnounce, ""}}},
  };
  for (const Case& c : cases) {
    const AppendPlan plan = PlanAppend(c.facts, c.event, c.change);
    // refusal holds part of the expected message and is matched as a substring. A refused plan
    // must plan no writes at all.
    if (*c.refusal != '\0') {
      EXPECT_NE(std::string::npos, plan.refusal.find(c.refusal))
          << c.what << ": " << plan.refusal;
      EXPECT_TRUE(plan.writes.empty()) << c.what;
      continue;
    }
    // ASSERT returns from the whole test, so one unexpected refusal skips every case after it.
    ASSERT_EQ("", plan.refusal) << c.what;
    EXPECT_TRUE(plan.writes == c.writes) << c.what;
    // The seq follows the last event, and the chain its hash.
    EventRow want = c.event;
    // Usual() gives 7 + 1 = 8; the first-event case, with last_seq 0, gives 1.
    want.seq = c.facts.last_seq + 1;
    fair::Bytes32 prev = fair::kChainStart;
    // The first event links to kChainStart; any later one links to the stored last hash, which
    // every accepted case here leaves as 32 bytes of 0x07.
    if (c.facts.last_seq != 0) prev.fill(0x07);
    // Recomputing the hash through LinkEvent checks that the plan linked the event with the same
    // prev and the same fields.
    LinkEvent(&want, prev);
    EXPECT_EQ(want.seq, plan.event.seq) << c.what;
    EXPECT_EQ(fair::Hex(prev), fair::Hex(plan.event.prev)) << c.what;
    EXPECT_EQ(fair::Hex(want.hash), fair::Hex(plan.event.hash)) << c.what;
    EXPECT_EQ(c.event.line, plan.event.line) << c.what;
  }
}

// A store reads only the rows an append calls for.
TEST(AppendPlanTest, ReadsWhatTheChangeCallsFor) {
  // Each case lists which rows ReadsFor asks the store to read. For example, the game master's
  // close reads none of them, and a join reads only the member.
  const struct {
    const char* what;
    EventRow event;
    Change change;
    bool lease, member, run;
  } kCases[] = {
      {"the game master's close", Event(EventRow::Kind::kClose, ""), Change(),
       false, false, false},
      {"a member's join", Event(EventRow::Kind::kJoin, "m"), Change(), false,
       true, false},
      {"a line fed under a lease", Event(EventRow::Kind::kLine, "m"),
       FedLine(), true, true, true},
      {"a seed revealed", Event(EventRow::Kind::kSeedReveal, "m"),
       [] {
         // The lambda is called at once to build the Change inside the aggregate initializer. The
         // reveal names a run, so the run is read, but it carries no lease.
         Change c;
         c.run_id = 5;
         c.reveal_seed = true;
         return c;
       }(),
       false, true, true},
  };
  for (const auto& c : kCases) {
    const AppendReads reads = ReadsFor(c.event, c.change);
    EXPECT_EQ(c.lease, reads.lease) << c.what;
    EXPECT_EQ(c.member, reads.member) << c.what;
    EXPECT_EQ(c.run, reads.run) << c.what;
  }
}

}  // namespace
}  // namespace nuruka
