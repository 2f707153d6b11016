// Attacks on secret lines by a member who may not see them, with nothing
// but what that member receives: guessing the line against its event, and
// replaying the roller's run from the seeds revealed to everyone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fair/chain.h"
#include "fair/fair.h"
#include "fair/keyed_run.h"
#include "table/room_service.h"
#include "table/store/event_chain.h"
#include "table/tokens.h"
#include "testing/memory_store.h"
#include "text/cp932_stream.h"

namespace nuruka {
namespace {

class StepClock : public Clock {
 public:
  int64_t Now() override { return now_++; }
  std::string LocalStamp(int64_t seconds) override {
    return std::to_string(seconds);
  }

 private:
  int64_t now_ = 1767323045;
};

std::string Utf8(const std::string& cp932) {
  std::string out;
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  stream->Feed(cp932.data(), cp932.size(), &out);
  stream->Finish(&out);
  return out;
}

class SecretLinesTest : public ::testing::Test {
 protected:
  SecretLinesTest() {
    EXPECT_TRUE(InitTokens());
    service_ = std::make_unique<RoomService>(store_.get(), &clock_,
                                             TableLimits{});
    service_->Restore();
    RoomService::NewRoom room;
    EXPECT_EQ(Refusal::kOk, service_->CreateRoom("table", &room));
    gm_ = Caller{room.room, "", true};
    alice_ = Join(room, "alice");
    bob_ = Join(room, "bob");
  }
  Caller Join(const RoomService::NewRoom& room, const std::string& name) {
    RoomService::NewMember joined;
    EXPECT_EQ(Refusal::kOk, service_->Join(room.room, room.invite_token, name,
                                           "", &joined));
    const Caller caller{room.room, joined.member, false};
    GiveClientSeed(caller);
    return caller;
  }
  // As the page does: a fresh client seed after each commitment.
  void GiveClientSeed(const Caller& who) {
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kOk,
              service_->ClientSeed(who, "seed-" + std::to_string(++n_),
                                   &events));
  }
  EventRow Line(const Caller& who, const std::string& utf8, bool secret) {
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kOk, service_->Line(who, utf8, secret, &events));
    GiveClientSeed(who);
    return events.back();
  }
  // Everything `viewer` has received of the room.
  std::vector<EventRow> Seen(const Caller& viewer) {
    return service_->EventsAfter(viewer, 0, 10000);
  }

  std::unique_ptr<SqliteStore> store_ = MemoryStore();
  StepClock clock_;
  std::unique_ptr<RoomService> service_;
  Caller gm_, alice_, bob_;
  int n_ = 0;
};

// Bob sees that Alice rolled in secret, and the seal; no guess of the line
// and its output matches it without the salt, which he never receives, and
// the seal is as long whatever the output.
TEST_F(SecretLinesTest, AGuessDoesNotMatchTheSeal) {
  const EventRow secret = Line(alice_, "2d6", true);
  ASSERT_FALSE(secret.salt.empty());
  EXPECT_EQ(32u, secret.salt.size()) << "128 bits, in hex";

  const EventRow seen = RoomService::VisibleTo(bob_, secret);
  EXPECT_EQ("", seen.line);
  EXPECT_EQ("", seen.output);
  EXPECT_EQ("", seen.salt);
  EXPECT_EQ(fair::SealedDigest(secret.salt, "2d6", secret.output, false),
            seen.sealed);
  for (const std::string& salt : {std::string(), std::string(32, '0')}) {
    EXPECT_NE(seen.sealed,
              fair::SealedDigest(salt, "2d6", secret.output, false));
  }
  // Bob can still check the chain with what he holds.
  EXPECT_EQ(fair::ChainHash(secret.prev, ChainEventOf(seen)), secret.hash);
  for (const EventRow& e : Seen(bob_)) {
    if (e.seq == secret.seq) {
      EXPECT_EQ(seen.sealed, e.sealed);
      EXPECT_EQ("", e.salt);
    }
  }
  // The roller and the game master see the line whole.
  EXPECT_EQ("2d6", RoomService::VisibleTo(alice_, secret).line);
  EXPECT_EQ(secret.salt, RoomService::VisibleTo(gm_, secret).salt);
}

// The attack that read secrets before: with the run's seed revealed (at the
// closing) and the client seed, Bob replays Alice's run and feeds the
// secret line on it.  The secret rolled on a seed of its own, so the
// replay's faces are not the secret's; and the public lines after it are
// reproduced without it, so the run's stream carries nothing of it.
TEST_F(SecretLinesTest, TheRevealedRunSeedsTellNothingOfASecret) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::vector<EventRow> events;
    ASSERT_EQ(Refusal::kOk, service_->NewSeed(alice_, "", &events));
    const EventRow before = Line(alice_, "1d6", false);
    const EventRow secret = Line(alice_, "10d6", true);
    const EventRow after = Line(alice_, "1d6", false);
    ASSERT_EQ(Refusal::kOk, service_->NewSeed(alice_, "", &events));

    // What Bob holds: the revealed seed that keyed the public lines.
    std::string server_seed_hex;
    for (const EventRow& e : Seen(bob_)) {
      if (e.kind == EventRow::Kind::kSeedReveal &&
          e.commitment == after.commitment) {
        server_seed_hex = e.server_seed;
      }
    }
    ASSERT_NE("", server_seed_hex) << "the run's seed is public";
    fair::ServerSeed server_seed;
    ASSERT_TRUE(fair::FromHex(server_seed_hex, &server_seed));
    EXPECT_NE(secret.commitment, after.commitment);
    const fair::Key key = fair::KeyFromSeeds(server_seed, after.client_seed);

    fair::KeyedRun guess(0, "x", {}, {{key, 0}});
    guess.Feed("1d6\n");
    const std::string candidate = Utf8(guess.Feed("10d6\n").output);
    EXPECT_NE(secret.output, candidate);
    fair::KeyedRun without(0, "x", {}, {{key, 0}});
    const std::string first = Utf8(without.Feed("1d6\n").output);
    EXPECT_EQ(first, before.output);
    EXPECT_EQ(Utf8(without.Feed("1d6\n").output), after.output);
  }
}

// The secret's own seed stays unpublished until the game master reveals
// the line; then the reveal opens the seal and the seed follows.
TEST_F(SecretLinesTest, TheSecretsSeedIsPublishedWithItsReveal) {
  const EventRow secret = Line(alice_, "3d6", true);
  auto published = [&] {
    for (const EventRow& e : Seen(bob_)) {
      if (e.kind == EventRow::Kind::kSeedReveal &&
          e.commitment == secret.commitment) {
        return e.server_seed;
      }
    }
    return std::string();
  };
  std::vector<EventRow> events;
  ASSERT_EQ(Refusal::kOk, service_->Line(alice_, "e", false, &events));
  EXPECT_EQ("", published()) << "the run's end reveals its own seed only";

  EventRow reveal;
  ASSERT_EQ(Refusal::kOk, service_->Reveal(gm_, secret.seq, &reveal));
  EXPECT_EQ(RoomService::VisibleTo(bob_, secret).sealed,
            fair::SealedDigest(reveal.salt, reveal.line, reveal.output,
                               reveal.output_cut));
  fair::ServerSeed seed;
  ASSERT_TRUE(fair::FromHex(published(), &seed));
  EXPECT_EQ(secret.commitment, fair::Commitment(seed));
}

// A secret line that starts a run rolls on the run's first seed alone:
// taking a second would take one committed in that very line, before its
// client seed could come.  The run's first public line takes a new seed,
// and neither the run's end nor a restart publishes the secret's.
TEST_F(SecretLinesTest, ASecretFirstLineSpendsTheRunsFirstSeed) {
  const EventRow secret = Line(alice_, "3d6", true);
  EXPECT_NE("", secret.client_seed) << "given after its commitment";
  service_ = std::make_unique<RoomService>(store_.get(), &clock_,
                                           TableLimits{});
  service_->Restore();
  const EventRow next = Line(alice_, "3d6", false);
  EXPECT_NE(secret.commitment, next.commitment);
  EXPECT_NE("", next.client_seed);
  Line(alice_, "e", false);
  for (const EventRow& e : Seen(bob_)) {
    if (e.kind == EventRow::Kind::kSeedReveal) {
      EXPECT_NE(secret.commitment, e.commitment);
    }
  }
}

// Closing the room shows no secret unless the game master asks.
TEST_F(SecretLinesTest, ClosingKeepsSecretsUnlessTheGameMasterShowsThem) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    RoomService::NewRoom room;
    ASSERT_EQ(Refusal::kOk, service_->CreateRoom("another", &room));
    const Caller gm{room.room, "", true};
    const Caller carol = Join(room, "carol");
    const Caller dave = Join(room, "dave");
    const EventRow secret = Line(carol, "2d6", true);
    Line(carol, "1d6", false);
    EventRow closed;
    ASSERT_EQ(Refusal::kOk, service_->Close(gm, show, &closed));
    int reveals = 0, secret_seeds = 0, run_seeds = 0;
    for (const EventRow& e : service_->EventsAfter(dave, 0, 1000)) {
      if (e.kind == EventRow::Kind::kReveal) {
        ++reveals;
        EXPECT_EQ(secret.seq, e.ref);
      }
      if (e.kind == EventRow::Kind::kSeedReveal) {
        ++(e.commitment == secret.commitment ? secret_seeds : run_seeds);
      }
    }
    EXPECT_EQ(show ? 1 : 0, reveals);
    EXPECT_EQ(show ? 1 : 0, secret_seeds);
    EXPECT_EQ(1, run_seeds) << "the run's own seed is revealed either way";
  }
}

}  // namespace
}  // namespace nuruka
