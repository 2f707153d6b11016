#include "table/presence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "table/protocol.h"

namespace nuruka {
namespace server_internal {
namespace {

using std::chrono::seconds;

// What this process told the others.
struct Told {
  std::string room;
  bool game_master;
  std::vector<std::string> members;
  bool operator==(const Told& o) const {
    return room == o.room && game_master == o.game_master &&
           members == o.members;
  }
};

class PresenceTest : public ::testing::Test {
 protected:
  std::vector<Told> told_;
  Presence presence_{[this](const std::string& room, bool game_master,
                            const std::vector<std::string>& members) {
    told_.push_back(Told{room, game_master, members});
  }};
  const Presence::Time t0_ = Presence::Time() + seconds(1000);
};

// Each member once, however many pages they have open here and whichever
// process they are connected to; the game master from either; other rooms
// apart.  Only what is here is told to the others.
TEST_F(PresenceTest, NamesEveryoneConnectedHereOrElsewhereOnce) {
  presence_.Connected("r", "alice", false);
  presence_.Connected("r", "alice", false);
  presence_.Connected("other", "dave", false);
  presence_.Heard("p2", "r", true, {"alice", "bob"}, t0_);
  EXPECT_EQ(PresenceJson({"alice", "bob"}, true), presence_.Json("r"));

  presence_.Gone("r", "alice", false);
  EXPECT_EQ(PresenceJson({"alice", "bob"}, true), presence_.Json("r"));
  presence_.Heard("p2", "r", false, {"bob"}, t0_);
  presence_.Share("r");
  EXPECT_EQ((Told{"r", false, {"alice"}}), told_.back());
  presence_.Gone("r", "alice", false);
  EXPECT_EQ(PresenceJson({"bob"}, false), presence_.Json("r"));
  presence_.Share("r");
  EXPECT_EQ((Told{"r", false, {}}), told_.back());

  // A process that says nobody is there is forgotten at once.
  presence_.Heard("p2", "r", false, {}, t0_);
  EXPECT_EQ(PresenceJson({}, false), presence_.Json("r"));
  presence_.Connected("r", "", true);
  EXPECT_EQ(PresenceJson({}, true), presence_.Json("r"));
  EXPECT_EQ(PresenceJson({"dave"}, false), presence_.Json("other"));
}

// Every fifth renewal tells the others again who is here, and forgets a
// process that has said nothing for more than 15 seconds (it may have
// died); one heard since is kept.
TEST_F(PresenceTest, RenewalsRepeatWhatIsHereAndForgetTheSilent) {
  presence_.Connected("r", "alice", false);
  presence_.Heard("p2", "r", false, {"bob"}, t0_);
  presence_.Heard("p3", "r", false, {"carol"}, t0_ + seconds(5));
  const auto renew_five_times = [&](Presence::Time now) {
    std::vector<std::string> changed;
    for (int i = 0; i < Presence::kRepeatEvery; ++i) {
      const std::size_t before = told_.size();
      changed = presence_.Renewed(now);
      const bool fifth = i + 1 == Presence::kRepeatEvery;
      EXPECT_EQ(fifth ? before + 1 : before, told_.size()) << i;
      if (!fifth) {
        EXPECT_TRUE(changed.empty()) << i;
      }
    }
    return changed;
  };

  EXPECT_TRUE(renew_five_times(t0_ + seconds(15)).empty());
  EXPECT_EQ((Told{"r", false, {"alice"}}), told_.back());
  EXPECT_EQ(PresenceJson({"alice", "bob", "carol"}, false),
            presence_.Json("r"));

  EXPECT_EQ(std::vector<std::string>{"r"}, renew_five_times(t0_ + seconds(16)));
  EXPECT_EQ(PresenceJson({"alice", "carol"}, false), presence_.Json("r"));

  // What may have gone unheard is forgotten; it is said again.
  presence_.ForgetElsewhere();
  EXPECT_EQ(PresenceJson({"alice"}, false), presence_.Json("r"));
}

}  // namespace
}  // namespace server_internal
}  // namespace nuruka
