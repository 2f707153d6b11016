// EventTails: each room's recent events, kept in memory so that clients
// that are up to date are served without reading the store.  A tail holds
// consecutive events up to the last one committed; each is bounded
// (TableLimits::tail_events, tail_bytes), all of them together too
// (tails_bytes: the least recently used dropped first), and a tail unused
// for tail_idle_seconds is dropped.  Events older than a tail, and the
// events of a room without one, are read from the store.
//
// Tested by event_tails_test.cc.
#ifndef NURUKA_TABLE_EVENT_TAILS_H_
#define NURUKA_TABLE_EVENT_TAILS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "table/store/store.h"
#include "table/table_limits.h"

namespace nuruka {

class EventTails {
 public:
  // `store` and `clock` must outlive the tails.
  EventTails(TableStore* store, Clock* clock, const TableLimits& limits)
      : store_(store), clock_(clock), limits_(limits) {}
  EventTails(const EventTails&) = delete;
  EventTails& operator=(const EventTails&) = delete;

  // Puts `event`, which has become durable, at the end of its room's tail.
  // Events between the tail's end and it (another process appended them)
  // are read from the store when they are few; else the tail starts again
  // at `event`.
  void Add(const EventRow& event);

  // Another process appended `room`'s events up to `seq`: the room's tail
  // reads them, or is dropped if it cannot.
  void Heard(const std::string& room, int64_t seq);

  // The room's events after `after`, at most `limit`, into *events, if its
  // tail reaches back so far; false, and *events untouched, if not.
  bool Read(const std::string& room, int64_t after, int limit,
            std::vector<EventRow>* events);

  void Clear();

  // The bytes all tails hold, about.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Tail {
    std::deque<EventRow> events;
    std::size_t bytes = 0;
    uint64_t used = 0;      // use_count_ when last used
    int64_t used_time = 0;  // clock reading when last used
  };
  using Tails = std::map<std::string, Tail>;

  // Reads the events after the end of `t`, `room`'s tail, up to `seq`
  // from the store, unless they are too many to be worth it.  Whether the
  // tail now ends at `seq`.  REQUIRES: `t` is not empty.
  bool CatchUp(Tail* t, const std::string& room, int64_t seq);
  // Puts `event`, the next, at the end of `t`, dropping the oldest past
  // the bounds.
  void Push(Tail* t, const EventRow& event);
  void Used(Tail* t);
  void Drop(Tails::iterator tail);
  // Drops the tails used least recently while all pass the budget, and,
  // now and then, those idle for long; never `keep`.
  void Trim(Tails::iterator keep);

  TableStore* store_;
  Clock* clock_;
  TableLimits limits_;
  Tails tails_;  // by room
  std::size_t bytes_ = 0;
  uint64_t use_count_ = 0;
  uint64_t appends_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_EVENT_TAILS_H_
