#include "table/run_cache.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "table/member_run.h"
#include "testing/fake_clock.h"

namespace nuruka {
namespace {

class RunCacheTest : public ::testing::Test, public RunCache::Owner {
 protected:
  void RunKept(const std::string& member) override { kept_ += member; }
  void RunEvicted(const std::string& member) override { evicted_ += member; }

  // A new run, its play log already in its files.
  std::unique_ptr<MemberRun> NewRun() {
    RunRow row;
    row.start_time = clock_.Now();
    row.seeds.emplace_back();
    row.seeds.back().client_seed = "c";
    return std::make_unique<MemberRun>(row, &clock_);
  }

  // Which of the members' runs are in memory.
  std::string Held(RunCache& cache) {
    std::string held;
    for (const char* m : {"a", "b", "c"}) {
      if (cache.Find(m) != nullptr) held += m;
    }
    return held;
  }

  FakeClock clock_;
  std::string kept_, evicted_;
};

// No store: every run asked for here is in memory, so none is rebuilt.
TEST_F(RunCacheTest, TheRunsUsedLeastRecentlyGoFirst) {
  RunCache cache(nullptr, &clock_, 2, 1 << 20, this);
  cache.Keep("a", NewRun(), SeedRow());
  cache.Keep("b", NewRun(), SeedRow());
  cache.Used("a");
  cache.Keep("c", NewRun(), SeedRow());
  EXPECT_EQ("ac", Held(cache));
  EXPECT_EQ("abc", kept_);
  EXPECT_EQ("b", evicted_);
  ASSERT_NE(nullptr, cache.Get("a"));  // used: c is now the oldest
  cache.Keep("b", NewRun(), SeedRow());
  EXPECT_EQ("ab", Held(cache));
  EXPECT_EQ("bc", evicted_);
  // A member's run kept again takes the place of the one before.
  cache.Keep("b", NewRun(), SeedRow());
  EXPECT_EQ(2u, cache.size());
  EXPECT_EQ("bc", evicted_);
  cache.Drop("a");
  EXPECT_EQ("b", Held(cache));
  EXPECT_EQ("bc", evicted_) << "a drop asked for is no eviction";
}

TEST_F(RunCacheTest, PastTheFilesBoundOnlyTheRunJustKeptStays) {
  RunCache cache(nullptr, &clock_, 10, 1, this);
  cache.Keep("a", NewRun(), SeedRow());
  EXPECT_EQ("a", Held(cache));
  cache.Keep("b", NewRun(), SeedRow());
  cache.Keep("c", NewRun(), SeedRow());
  EXPECT_EQ("c", Held(cache));
  EXPECT_EQ("ab", evicted_);
}

}  // namespace
}  // namespace nuruka
