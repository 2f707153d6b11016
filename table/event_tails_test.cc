#include "table/event_tails.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table/store/sqlite_store.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

// A room's first event goes to its tail; then other processes append
// `elsewhere` events to the store alone; then this process adds the next
// event (heard == 0) or hears of the room's events up to `heard`.  What the
// tail serves then: the seqs from its front, or "-" without a tail.  Events
// past what was heard may be this process's batch, not yet committed.
TEST(EventTailsTest, WhatOthersAppendedIsReadFromTheStoreWhenItIsFew) {
  static const struct {
    const char* what;
    std::size_t tail_events;
    int elsewhere;
    int64_t heard;
    const char* want;
  } kCases[] = {
      {"added in order", 256, 0, 0, "1 2"},
      {"a few elsewhere, then added", 256, 2, 0, "1 2 3 4"},
      {"a few elsewhere, bounded", 2, 1, 0, "2 3"},
      {"too many elsewhere: starts again", 4, 5, 0, "7"},
      {"heard", 256, 3, 3, "1 2 3"},
      {"heard too many: dropped", 4, 6, 7, "-"},
      {"heard what it holds", 256, 0, 1, "1"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    std::string error;
    std::unique_ptr<SqliteStore> store =
        SqliteStore::Open(dir.path() + "/table.db", &error);
    ASSERT_NE(nullptr, store) << error;
    RoomRow room;
    room.id = "r";
    room.name = "table";
    ASSERT_TRUE(store->AddRoom(room));
    const auto append = [&store] {
      EventRow e;
      e.room = "r";
      e.kind = EventRow::Kind::kReveal;
      EXPECT_NE(0, store->Append(&e, TableStore::Change{}));
      return e;
    };
    FakeClock clock;
    TableLimits limits;
    limits.tail_events = c.tail_events;
    EventTails tails(store.get(), &clock, limits);

    tails.Add(append());
    for (int i = 0; i < c.elsewhere; ++i) append();
    if (c.heard == 0) {
      tails.Add(append());
    } else {
      tails.Heard("r", c.heard);
    }
    std::string served = "-";
    std::vector<EventRow> events;
    for (int64_t after = 0; after <= 10; ++after) {
      if (!tails.Read("r", after, 100, &events)) continue;
      served.clear();
      for (const EventRow& e : events) {
        served += (served.empty() ? "" : " ") + std::to_string(e.seq);
      }
      break;
    }
    EXPECT_EQ(c.want, served) << c.what;
    EXPECT_EQ(served == "-", tails.bytes() == 0) << c.what;
  }
}

}  // namespace
}  // namespace nuruka
