#include "table/refusals.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace nuruka {
namespace {

TEST(RefusalsTest, EachHasItsOwnCodeAndWordsWithoutANumber) {
  std::set<std::string> codes;
  for (const RefusalRow& row : kRefusals) {
    const Refusal r = row.refusal;
    EXPECT_TRUE(codes.insert(RefusalCode(r)).second) << RefusalCode(r);
    // A number in the words could be an option's default, wrong on a
    // server set otherwise: numbers go in the bound.
    const std::string words = RefusalMessage(r);
    std::string unnamed = words;
    for (std::size_t utf8; (utf8 = unnamed.find("UTF-8")) != std::string::npos;) {
      unnamed.erase(utf8, 5);
    }
    for (char c : unnamed) {
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(c))) << words;
    }
    EXPECT_EQ('.', words.back()) << words;
    EXPECT_EQ(r == Refusal::kOk, RefusalHttpStatus(r) == 200) << words;
  }
}

// Each refusal about an option carries that option's value, whatever it is
// set to; the others carry nothing.
TEST(RefusalsTest, TheBoundIsTheOptionsValue) {
  TableLimits limits;
  limits.max_rooms = 11;
  limits.max_members = 12;
  limits.max_name_bytes = 13;
  limits.max_client_seed_bytes = 14;
  limits.max_line_bytes = 15;
  limits.lines_per_window = 16;
  limits.window_seconds = 17;
  limits.max_line_work = 18;
  limits.max_files_bytes = 19;
  static const struct {
    Refusal refusal;
    int64_t limit;  // -1: none
  } kCases[] = {
      {Refusal::kTooManyRooms, 11},  {Refusal::kTooManyMembers, 12},
      {Refusal::kBadName, 13},       {Refusal::kBadClientSeed, 14},
      {Refusal::kBadLine, 15},       {Refusal::kRateLimited, 16},
      {Refusal::kTooMuchWork, 18},   {Refusal::kFilesFull, 19},
      {Refusal::kOk, -1},            {Refusal::kBadToken, -1},
      {Refusal::kStoreFailed, -1},   {Refusal::kRunBusy, -1},
  };
  for (const auto& c : kCases) {
    const RefusalBound bound = BoundOf(c.refusal, limits);
    EXPECT_EQ(c.limit, bound.limit.value_or(-1)) << RefusalCode(c.refusal);
    EXPECT_EQ(c.refusal == Refusal::kRateLimited ? 17 : -1,
              bound.window_seconds.value_or(-1))
        << RefusalCode(c.refusal);
    EXPECT_FALSE(bound.retry_after) << RefusalCode(c.refusal);
  }
  // An unsigned bound past what JSON's integers hold is told as the most.
  limits.max_line_work = UINT64_MAX;
  EXPECT_EQ(INT64_MAX, BoundOf(Refusal::kTooMuchWork, limits).limit.value_or(-1));
}

}  // namespace
}  // namespace nuruka
