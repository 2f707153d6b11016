// The room server's own exports, checked by the verifier: a room played on
// RoomService (every way a seed is committed, rotated and revealed) and
// stored in SQLite verifies, and a server that rolls with another seed
// than it committed to is caught.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fair/fair.h"
#include "fair/server_key.h"
#include "table/room_service.h"
#include "table/store/sqlite_store.h"
#include "table/tokens.h"
#include "verify/verify.h"
#include "testing/fake_clock.h"

namespace nuruka {
namespace {

class RoomServerExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitTokens());
    ASSERT_TRUE(fair::Init());
    fair::Bytes32 seed;
    seed.fill(7);
    key_ = fair::ServerKey::FromSeed(seed);
    std::string error;
    store_ = SqliteStore::Open(":memory:", &error);
    ASSERT_NE(nullptr, store_) << error;
    service_ = std::make_unique<RoomService>(store_.get(), &clock_,
                                             TableLimits{}, &key_);
    ASSERT_EQ(Refusal::kOk, service_->CreateRoom("table", &room_));
    gm_ = Caller{room_.room, "", true};
  }

  // A member whose client seed, as the page does, answers every
  // commitment of theirs ("" for a bot that sends none).
  Caller Join(const std::string& name, const std::string& luck) {
    RoomService::NewMember joined;
    EXPECT_EQ(Refusal::kOk, service_->Join(room_.room, room_.invite_token,
                                           name, "", &joined));
    const Caller caller{room_.room, joined.member, false};
    luck_[caller.member] = luck;
    Answer(caller);
    return caller;
  }
  // A fresh text each time: one the room has seen protects nothing.
  void Answer(const Caller& who) {
    if (luck_[who.member].empty()) return;
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kOk,
              service_->ClientSeed(
                  who, luck_[who.member] + " " + std::to_string(++answers_),
                  &events));
  }

  // The seq of the line's own event.
  int64_t Line(const Caller& who, const std::string& line,
               bool secret = false) {
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kOk, service_->Line(who, line, secret, &events))
        << line;
    int64_t seq = 0;
    bool committed = false;
    for (const EventRow& e : events) {
      if (e.kind == EventRow::Kind::kLine) seq = e.seq;
      committed = committed || e.kind == EventRow::Kind::kSeedCommit;
    }
    if (committed) Answer(who);
    return seq;
  }

  VerifyReport Check(fair::Export* x) {
    EXPECT_EQ(Refusal::kOk, service_->Export(gm_, x));
    // What the server serves is what the verifier reads.
    fair::Export read;
    std::string why;
    EXPECT_TRUE(fair::ParseExport(fair::WriteExport(*x), &read, &why)) << why;
    return Verify(read, &key_.public_key());
  }

  std::map<std::string, std::vector<RunVerdict>> Verdicts(
      const VerifyReport& report, const fair::Export& x) {
    std::map<std::string, std::vector<RunVerdict>> verdicts;
    for (const RunReport& run : report.runs) {
      verdicts[run.member].push_back(run.verdict);
      EXPECT_NE(RunVerdict::kFailed, run.verdict) << FormatReport(report);
    }
    EXPECT_EQ(x.runs.size(), report.runs.size());
    return verdicts;
  }

  FakeClock clock_;
  fair::ServerKey key_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<RoomService> service_;
  RoomService::NewRoom room_;
  Caller gm_;
  std::map<std::string, std::string> luck_;  // by member
  int answers_ = 0;
};

TEST_F(RoomServerExportTest, HonestRoomVerifiesAtEveryStage) {
  const Caller alice = Join("alice", "alice's luck");
  const Caller bob = Join("bob", "bob's luck");
  const Caller carol = Join("carol", "carol's luck");
  std::vector<EventRow> events;

  Line(alice, "2d6");
  const int64_t secret = Line(alice, "1d6+3", true);
  EventRow reveal;
  ASSERT_EQ(Refusal::kOk, service_->Reveal(gm_, secret, &reveal));
  // Past one key's outputs: the key steps on within the line, and the
  // seed rotates before the next.
  Line(alice, "300d6");
  Line(alice, "300d6");
  Line(alice, "2d6");
  // Her client seed for her next seed; the seed in use shown; the run
  // takes the next one, and another is committed ahead.
  ASSERT_EQ(Refusal::kOk, service_->NewSeed(alice, "new luck", &events));
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ(EventRow::Kind::kSeedClient, events[0].kind);
  EXPECT_EQ("new luck", events[0].client_seed);
  EXPECT_EQ(EventRow::Kind::kSeedReveal, events[1].kind);
  EXPECT_EQ(EventRow::Kind::kSeedCommit, events[2].kind);
  Answer(alice);
  Line(alice, "2d6");
  Line(alice, "e");
  Line(alice, "3d6");  // a second run, its seed still secret

  Line(bob, "3d6", true);  // a secret never revealed
  Line(carol, "r20@10");
  EventRow removed;
  ASSERT_EQ(Refusal::kOk, service_->Remove(gm_, carol.member, &removed));

  fair::Export x;
  VerifyReport report = Check(&x);
  EXPECT_TRUE(report.ok()) << FormatReport(report);
  EXPECT_TRUE(report.room.empty()) << FormatReport(report);
  EXPECT_TRUE(report.signature_good);
  using V = RunVerdict;
  // Bob's run has rolled one secret line only, on a seed of its own that
  // the game master's export holds: it verifies already.
  std::map<std::string, std::vector<V>> want = {
      {alice.member, {V::kVerified, V::kNotRevealed}},
      {bob.member, {V::kVerified}},
      {carol.member, {V::kVerified}}};
  EXPECT_EQ(want, Verdicts(report, x)) << FormatReport(report);
  // Alice's first run: its first seed, her secret line's seed of one line,
  // the rotations the 300d6 lines led to (at line boundaries), and last
  // the seed she gave a client seed for with new_seed.
  const std::vector<fair::ExportSeed>& seeds = x.runs.at(0).seeds;
  ASSERT_GE(seeds.size(), 4u);
  EXPECT_EQ(0u, seeds[0].from_line);
  EXPECT_TRUE(seeds[1].one_line);
  EXPECT_EQ(1u, seeds[1].from_line);
  EXPECT_NE(0, seeds[1].reveal_seq) << "published with its reveal";
  EXPECT_EQ(3u, seeds[2].from_line);
  for (std::size_t i = 0; i + 1 < seeds.size(); ++i) {
    EXPECT_EQ(0u, seeds[i].client_seed.rfind("alice's luck ", 0)) << i;
  }
  EXPECT_EQ("new luck", seeds.back().client_seed);
  EXPECT_EQ(5u, seeds.back().from_line);
  // Every client seed came after the commitment it answers.
  for (const fair::ExportRun& run : x.runs) {
    for (const fair::ExportSeed& seed : run.seeds) {
      EXPECT_GT(seed.client_seq, seed.commit_seq) << run.id;
    }
  }
  // No seed that may still roll is in the export; Bob's secret line's
  // seed, which rolled its one line, is, for the game master.
  EXPECT_EQ("", x.runs[1].seeds.back().server_seed);
  const fair::ExportSeed& bobs = x.runs.at(2).seeds.back();
  EXPECT_TRUE(bobs.one_line);
  EXPECT_EQ(0, bobs.reveal_seq);
  EXPECT_NE("", bobs.server_seed);

  // Closing the room shows every seed: everything verifies.
  EventRow closed;
  ASSERT_EQ(Refusal::kOk, service_->Close(gm_, false, &closed));
  report = Check(&x);
  EXPECT_TRUE(report.ok()) << FormatReport(report);
  want = {{alice.member, {V::kVerified, V::kVerified}},
          {bob.member, {V::kVerified}},
          {carol.member, {V::kVerified}}};
  EXPECT_EQ(want, Verdicts(report, x)) << FormatReport(report);
  EXPECT_EQ(EventRow::Kind::kClose,
            store_->EventsAfter(room_.room, closed.seq - 1, 1).at(0).kind);
}

// A run restored after a restart rolls on exactly as before, through its
// seeds' rotations: its export still verifies.
TEST_F(RoomServerExportTest, RestoredRunVerifies) {
  const Caller alice = Join("alice", "luck");
  Line(alice, "300d6");
  Line(alice, "300d6");
  service_ = std::make_unique<RoomService>(store_.get(), &clock_,
                                           TableLimits{}, &key_);
  service_->Restore();
  Line(alice, "300d6");
  Line(alice, "e");
  fair::Export x;
  const VerifyReport report = Check(&x);
  EXPECT_TRUE(report.ok()) << FormatReport(report);
  ASSERT_EQ(1u, report.runs.size());
  EXPECT_EQ(RunVerdict::kVerified, report.runs[0].verdict)
      << FormatReport(report);
  EXPECT_GE(x.runs[0].seeds.size(), 3u) << "rotated before and after";
}

// A bot that never gives a client seed rolls on seeds the server chose
// alone: the chain marks them (client seed ""), and the verifier says so.
TEST_F(RoomServerExportTest, ARunKeyedWithoutAClientSeedIsNotProtected) {
  const Caller bot = Join("bot", "");
  Line(bot, "2d6");
  Line(bot, "e");
  fair::Export x;
  const VerifyReport report = Check(&x);
  EXPECT_FALSE(report.ok());
  ASSERT_EQ(1u, report.runs.size());
  EXPECT_EQ(RunVerdict::kNotProtected, report.runs[0].verdict)
      << FormatReport(report);
  for (const fair::ExportEvent& e : x.events) {
    if (e.event.kind == "run_start") {
      EXPECT_EQ("", e.event.client_seed);
    }
  }
}

TEST_F(RoomServerExportTest, RunRolledWithAnotherSeedThanCommittedFails) {
  const Caller alice = Join("alice", "luck");
  const Caller bob = Join("bob", "luck");
  Line(alice, "2d6");
  service_->RollWithAnotherSeedForTest();
  // Enough dice that another seed cannot show the same faces by chance.
  const int64_t first = Line(bob, "20d6");
  Line(bob, "e");
  Line(alice, "e");
  fair::Export x;
  const VerifyReport report = Check(&x);
  EXPECT_FALSE(report.ok());
  ASSERT_EQ(2u, report.runs.size());
  EXPECT_EQ(RunVerdict::kVerified, report.runs[0].verdict);
  EXPECT_EQ(RunVerdict::kFailed, report.runs[1].verdict);
  EXPECT_EQ(first, report.runs[1].problem.seq) << FormatReport(report);
}

TEST_F(RoomServerExportTest, OnlyTheGameMasterExportsAndClientSeedsAreBounded) {
  const Caller alice = Join("alice", "");
  fair::Export x;
  EXPECT_EQ(Refusal::kNotGameMaster, service_->Export(alice, &x));
  RoomService::NewMember joined;
  for (const std::string& bad : {std::string(65, 's'), std::string("a\nb")}) {
    EXPECT_EQ(Refusal::kBadClientSeed,
              service_->Join(room_.room, room_.invite_token, "dave", bad,
                             &joined));
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kBadClientSeed, service_->NewSeed(alice, bad, &events));
  }
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kNoSuchMember, service_->NewSeed(gm_, "x", &events));
}

}  // namespace
}  // namespace nuruka
