#include "table/event_tails.h"

#include <algorithm>

namespace nuruka {
namespace {

// What an event holds in memory, about.
std::size_t EventBytes(const EventRow& e) {
  return sizeof(EventRow) + e.room.size() + e.member.size() + e.line.size() +
         e.output.size() + e.text.size() + e.commitment.size() +
         e.client_seed.size() + e.server_seed.size();
}

}  // namespace

void EventTails::Add(const EventRow& event) {
  auto tail = tails_.try_emplace(event.room).first;
  Tail& t = tail->second;
  // A tail must end at the room's last event; one that cannot starts again
  // here.
  if (!t.events.empty() && !CatchUp(&t, event.room, event.seq - 1)) {
    bytes_ -= t.bytes;
    t.events.clear();
    t.bytes = 0;
  }
  Push(&t, event);
  Used(&t);
  Trim(tail);
}

void EventTails::Heard(const std::string& room, int64_t seq) {
  auto tail = tails_.find(room);
  if (tail == tails_.end() || tail->second.events.empty()) return;
  Tail& t = tail->second;
  if (seq <= t.events.back().seq) return;
  // Up to `seq` only: past it may be this process's own batch, not yet
  // committed.
  if (!CatchUp(&t, room, seq)) Drop(tail);
}

bool EventTails::Read(const std::string& room, int64_t after, int limit,
                      std::vector<EventRow>* events) {
  auto tail = tails_.find(room);
  if (tail == tails_.end() || tail->second.events.empty() ||
      after < tail->second.events.front().seq - 1) {
    return false;
  }
  Tail& t = tail->second;
  Used(&t);
  events->clear();
  const int64_t front = t.events.front().seq;
  for (std::size_t i =
           static_cast<std::size_t>(std::max<int64_t>(after - front + 1, 0));
       i < t.events.size() && static_cast<int>(events->size()) < limit; ++i) {
    events->push_back(t.events[i]);
  }
  return true;
}

void EventTails::Clear() {
  tails_.clear();
  bytes_ = 0;
}

bool EventTails::CatchUp(Tail* t, const std::string& room, int64_t seq) {
  // Another process may have appended the events between (a shared store):
  // they are read, unless they are too many to be worth it.
  const int64_t last = t->events.back().seq;
  if (last < seq && seq - last <= static_cast<int64_t>(limits_.tail_events)) {
    for (const EventRow& e :
         store_->EventsAfter(room, last, static_cast<int>(seq - last))) {
      if (e.seq != t->events.back().seq + 1) break;
      Push(t, e);
    }
  }
  return t->events.back().seq == seq;
}

void EventTails::Push(Tail* t, const EventRow& event) {
  const std::size_t bytes = EventBytes(event);
  t->events.push_back(event);
  t->bytes += bytes;
  bytes_ += bytes;
  while (t->events.size() > 1 && (t->events.size() > limits_.tail_events ||
                                  t->bytes > limits_.tail_bytes)) {
    const std::size_t front = EventBytes(t->events.front());
    t->bytes -= front;
    bytes_ -= front;
    t->events.pop_front();
  }
}

void EventTails::Used(Tail* t) {
  t->used = ++use_count_;
  t->used_time = clock_->Now();
}

void EventTails::Drop(Tails::iterator tail) {
  bytes_ -= tail->second.bytes;
  tails_.erase(tail);
}

void EventTails::Trim(Tails::iterator keep) {
  // Over the budget, the tails used least recently go first; now and then
  // the idle ones go as well.  A scan of every room is cheap beside the
  // lines that lead to it.
  const int64_t now = keep->second.used_time;
  const bool sweep = ++appends_ % 256 == 0;
  while (bytes_ > limits_.tails_bytes || sweep) {
    auto oldest = tails_.end();
    for (auto it = tails_.begin(); it != tails_.end();) {
      if (sweep && it->second.used_time + limits_.tail_idle_seconds < now) {
        Drop(it++);
        continue;
      }
      if (it != keep &&
          (oldest == tails_.end() || it->second.used < oldest->second.used)) {
        oldest = it;
      }
      ++it;
    }
    if (bytes_ <= limits_.tails_bytes || oldest == tails_.end()) break;
    Drop(oldest);
  }
}

}  // namespace nuruka
