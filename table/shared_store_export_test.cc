// Two processes sharing one store, as two RoomServices on one store, each
// with a clock of its own: a member's run is run by one of them at a time,
// moves when asked or when its holder stops renewing, and rolls on with the
// same dice wherever it goes, so that the room's export verifies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fair/fair.h"
#include "fair/server_key.h"
#include "table/room_service.h"
#include "table/tokens.h"
#include "verify/verify.h"
#include "testing/fake_clock.h"
#include "testing/memory_store.h"

namespace nuruka {
namespace {

constexpr int64_t kLeaseMs = 3000;

std::vector<int64_t> Seqs(const std::vector<EventRow>& events) {
  std::vector<int64_t> seqs;
  for (const EventRow& e : events) seqs.push_back(e.seq);
  return seqs;
}

class SharedStoreTest : public ::testing::Test {
 protected:
  // A steady clock that the test moves.
  struct TestLeaseClock : LeaseClock {
    int64_t Milliseconds() override { return now_ms; }
    int64_t now_ms = 0;
  };
  // One process: its service and its own steady clock.
  struct Process {
    TestLeaseClock clock;  // outlives the service
    std::unique_ptr<RoomService> rooms;
  };

  void SetUp() override {
    ASSERT_TRUE(InitTokens());
    ASSERT_TRUE(fair::Init());
    fair::Bytes32 seed;
    seed.fill(7);
    key_ = fair::ServerKey::FromSeed(seed);
    ASSERT_NE(nullptr, store_);
    store_->SetLeaseClock([this] { return store_now_ms_; });
    for (Process* process : {&p_, &q_}) {
      const char* name = process == &p_ ? "p" : "q";
      process->rooms = std::make_unique<RoomService>(store_.get(), &clock_,
                                                     TableLimits{}, &key_);
      process->rooms->ShareStore(name, kLeaseMs, &process->clock);
    }
    ASSERT_EQ(Refusal::kOk, p_.rooms->CreateRoom("table", &room_));
    gm_ = Caller{room_.room, "", true};
    RoomService::NewMember joined;
    ASSERT_EQ(Refusal::kOk, p_.rooms->Join(room_.room, room_.invite_token,
                                           "alice", "luck", &joined));
    alice_ = Caller{room_.room, joined.member, false};
  }

  // Time passes for the store and for `who` (a process that is not among
  // them is paused, or dead).
  void Pass(int64_t ms, std::vector<Process*> who) {
    store_now_ms_ += ms;
    for (Process* p : who) p->clock.now_ms += ms;
  }

  Refusal Line(Process& p, const std::string& line) {
    std::vector<EventRow> events;
    return p.rooms->Line(alice_, line, false, &events);
  }

  std::size_t EventCount() { return store_->EventsAfter(room_.room, 0, 100000).size(); }

  // Every run of the room verifies, or is still secret.  Its members give
  // no client seeds (room_server_export_test.cc tests protection), so a run
  // whose every check holds but that is reported not protected counts.
  void ExpectVerifies(Process& p, int revealed_runs) {
    fair::Export x;
    ASSERT_EQ(Refusal::kOk, p.rooms->Export(gm_, &x));
    fair::Export read;
    std::string why;
    ASSERT_TRUE(fair::ParseExport(fair::WriteExport(x), &read, &why)) << why;
    const VerifyReport report = Verify(read, &key_.public_key());
    int verified = 0;
    for (const RunReport& run : report.runs) {
      EXPECT_NE(RunVerdict::kFailed, run.verdict) << FormatReport(report);
      std::size_t lines = 0;
      for (const fair::ExportRun& r : read.runs) {
        if (r.id == run.run) lines = r.lines.size();
      }
      verified += run.verdict == RunVerdict::kVerified ||
                  (run.verdict == RunVerdict::kNotProtected &&
                   run.lines_checked == lines);
    }
    EXPECT_EQ(revealed_runs, verified) << FormatReport(report);
  }

  FakeClock clock_;
  fair::ServerKey key_;
  std::unique_ptr<SqliteStore> store_ = MemoryStore();
  int64_t store_now_ms_ = 0;  // the store's clock, that leases expire by
  Process p_, q_;
  RoomService::NewRoom room_;
  Caller gm_, alice_;
};

TEST_F(SharedStoreTest, ARunMovesWhenItsHolderLetsGoAndRollsOnWithTheSameDice) {
  ASSERT_EQ(Refusal::kOk, Line(p_, "2d6"));
  // Past one seed's outputs: the seed rotates in p.
  ASSERT_EQ(Refusal::kOk, Line(p_, "300d6"));
  ASSERT_EQ(Refusal::kOk, Line(p_, "300d6"));
  ASSERT_EQ(Refusal::kOk, Line(p_, "2d6"));
  // q may not run it while p holds it: nothing is written.
  const std::size_t before = EventCount();
  EXPECT_EQ(Refusal::kRunBusy, Line(q_, "2d6"));
  EXPECT_EQ(before, EventCount());
  EXPECT_EQ("p", store_->LeaseOf(alice_.member).holder);
  // p lets it go when asked; q rebuilds the run from the store.
  p_.rooms->Release(alice_.member);
  ASSERT_EQ(Refusal::kOk, Line(q_, "2d6"));
  ASSERT_EQ(Refusal::kOk, Line(q_, "300d6"));
  EXPECT_EQ("q", store_->LeaseOf(alice_.member).holder);
  // And back again, the run's end included.  p, having let it go, leaves
  // it to q for a moment before it asks again.
  q_.rooms->Release(alice_.member);
  EXPECT_EQ(Refusal::kRunBusy, Line(p_, "1d6"));
  Pass(kLeaseMs / 10, {&p_, &q_});
  ASSERT_EQ(Refusal::kOk, Line(p_, "1d6"));
  ASSERT_EQ(Refusal::kOk, Line(p_, "e"));
  ASSERT_EQ(Refusal::kOk, Line(p_, "3d6"));  // a second run, still secret
  ExpectVerifies(q_, 1);
}

TEST_F(SharedStoreTest, ADeadHoldersRunMovesOnceItsLeaseExpires) {
  ASSERT_EQ(Refusal::kOk, Line(p_, "2d6"));
  // p renews while it lives.
  Pass(kLeaseMs - 1, {&p_, &q_});
  p_.rooms->RenewLeases();
  Pass(kLeaseMs / 3, {&p_, &q_});
  EXPECT_EQ(Refusal::kRunBusy, Line(q_, "2d6"));
  // p stops (its clock with it); its lease runs out.
  Pass(kLeaseMs, {&q_});
  ASSERT_EQ(Refusal::kOk, Line(q_, "2d6"));
  // p, paused and not dead, wakes believing the run is still its own: the
  // store refuses what it writes, and p then finds the run is q's.
  const std::size_t before = EventCount();
  EXPECT_EQ(Refusal::kStoreFailed, Line(p_, "1d6"));
  EXPECT_EQ(before, EventCount());
  EXPECT_EQ(Refusal::kRunBusy, Line(p_, "1d6"));
  ASSERT_EQ(Refusal::kOk, Line(q_, "e"));
  ExpectVerifies(p_, 1);
}

TEST_F(SharedStoreTest, TheGameMastersRemovalEndsTheRunWhereverItRuns) {
  ASSERT_EQ(Refusal::kOk, Line(p_, "2d6"));
  EventRow removal;
  ASSERT_EQ(Refusal::kOk, q_.rooms->Remove(gm_, alice_.member, &removal));
  // Her seed was revealed by q before the removal.
  const std::vector<EventRow> events = store_->EventsAfter(room_.room, 0, 1000);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(EventRow::Kind::kSeedReveal, events[events.size() - 2].kind);
  // p has not heard yet: its write is refused all the same.
  const std::size_t before = EventCount();
  EXPECT_NE(Refusal::kOk, Line(p_, "2d6"));
  EXPECT_EQ(before, EventCount());
  p_.rooms->Heard(room_.room, removal.seq, removal.kind);
  EXPECT_EQ(Refusal::kBadToken, Line(p_, "2d6"));
  ExpectVerifies(p_, 1);
}

// A member who joins through one process and connects to the other at
// once is let in there before it has heard of the join.
TEST_F(SharedStoreTest, ANewMemberIsLetInBeforeTheJoinIsHeard) {
  Caller seen;
  std::string token;
  {
    // p knows the room as it is now.
    ASSERT_EQ(Refusal::kOk, p_.rooms->Authenticate(room_.room, room_.gm_token, &seen));
    RoomService::NewMember joined;
    ASSERT_EQ(Refusal::kOk, q_.rooms->Join(room_.room, room_.invite_token,
                                           "bob", "", &joined));
    token = joined.token;
  }
  EXPECT_EQ(Refusal::kOk, p_.rooms->Authenticate(room_.room, token, &seen));
  EXPECT_EQ(Refusal::kBadToken,
            p_.rooms->Authenticate(room_.room, "not a token", &seen));
}

// A run dropped from memory to keep within the bounds lets its lease go:
// leases are renewed only for the runs a process holds.
TEST_F(SharedStoreTest, ARunDroppedFromMemoryLetsItsLeaseGo) {
  TableLimits one_run;
  one_run.max_runs = 1;
  Process r;
  r.rooms = std::make_unique<RoomService>(store_.get(), &clock_, one_run, &key_);
  r.rooms->ShareStore("r", kLeaseMs, &r.clock);
  RoomService::NewMember joined;
  ASSERT_EQ(Refusal::kOk, r.rooms->Join(room_.room, room_.invite_token, "bob",
                                        "", &joined));
  const Caller bob{room_.room, joined.member, false};
  ASSERT_EQ(Refusal::kOk, Line(r, "2d6"));
  EXPECT_EQ("r", store_->LeaseOf(alice_.member).holder);
  std::vector<EventRow> events;
  ASSERT_EQ(Refusal::kOk, r.rooms->Line(bob, "2d6", false, &events));
  EXPECT_EQ("", store_->LeaseOf(alice_.member).holder);
  EXPECT_EQ("r", store_->LeaseOf(bob.member).holder);
  ASSERT_EQ(Refusal::kOk, Line(q_, "1d6"));  // no wait
  ExpectVerifies(q_, 0);
}

// Each process keeps a tail of the room's events; what the other appended
// joins it, in the room's one order.
TEST_F(SharedStoreTest, EachProcessServesTheOthersEventsInTheRoomsOrder) {
  ASSERT_EQ(Refusal::kOk, Line(p_, "1d6"));  // p's tail begins
  const std::size_t before = EventCount();
  RoomService::NewMember joined;
  ASSERT_EQ(Refusal::kOk, q_.rooms->Join(room_.room, room_.invite_token, "bob",
                                         "", &joined));
  const Caller bob{room_.room, joined.member, false};
  // p hears of the join, so that Bob is a member there too.
  for (const EventRow& e : store_->EventsAfter(room_.room, before, 10)) {
    p_.rooms->Heard(e.room, e.seq, e.kind);
  }
  EXPECT_EQ(2u, p_.rooms->Members(gm_).size());
  std::size_t unheard = 0;  // q's last events, which p has not heard of
  for (int i = 0; i < 6; ++i) {
    std::vector<EventRow> events;
    ASSERT_EQ(Refusal::kOk, p_.rooms->Line(alice_, "1d6", false, &events));
    for (const EventRow& e : events) q_.rooms->Heard(e.room, e.seq, e.kind);
    events.clear();
    ASSERT_EQ(Refusal::kOk, q_.rooms->Line(bob, "2d6", true, &events));
    // Some of q's events are not yet heard when p appends after them.
    if (i % 2 == 0) {
      for (const EventRow& e : events) p_.rooms->Heard(e.room, e.seq, e.kind);
    }
    unheard = events.size();
  }
  const std::vector<EventRow> stored = store_->EventsAfter(room_.room, 0, 1000);
  // Until p hears of q's last line (and the commitment of the seed after
  // the one the secret line took), it does not serve it.
  EXPECT_EQ(stored.size() - unheard, p_.rooms->EventsAfter(gm_, 0, 1000).size());
  p_.rooms->Heard(room_.room, stored.back().seq, stored.back().kind);
  for (Process* p : {&p_, &q_}) {
    const std::vector<EventRow> seen = p->rooms->EventsAfter(gm_, 0, 1000);
    ASSERT_EQ(Seqs(stored), Seqs(seen)) << (p == &p_ ? "p" : "q");
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(stored[i].seq, seen[i].seq);
      EXPECT_EQ(stored[i].hash, seen[i].hash) << i;
    }
  }
  // Alice, in p, sees Bob's secret lines as secrets.
  for (const EventRow& e : p_.rooms->EventsAfter(alice_, 0, 1000)) {
    if (e.member == bob.member && e.kind == EventRow::Kind::kLine) {
      EXPECT_TRUE(e.secret && e.output.empty());
    }
  }
  // Bob rolled only secret lines, each on a seed of its own that the game
  // master's export holds: his run verifies; Alice's is not yet revealed.
  ExpectVerifies(q_, 1);
}

}  // namespace
}  // namespace nuruka
