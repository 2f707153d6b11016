// Test-only rows for the stores' tests (table/store/store.h): a room, a
// member, a line event, a run, an append that takes its event by value,
// and rows dumped as text.
#ifndef NURUKA_TESTING_TABLE_ROWS_H_
#define NURUKA_TESTING_TABLE_ROWS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "table/store/store.h"

namespace nuruka {
namespace table_rows {

// Every field is built from `id`, so rows for different ids differ everywhere: Room("r1") has name
// "room r1", gm_token_hash "gm-hash-r1" and invite_token_hash "invite-hash-r1"; closed keeps its
// default.
inline RoomRow Room(const std::string& id) {
  RoomRow room;
  room.id = id;
  room.name = "room " + id;
  room.gm_token_hash = "gm-hash-" + id;
  room.invite_token_hash = "invite-hash-" + id;
  room.created = 1767323045;
  return room;
}

// Same pattern as Room; joined is one second after Room's created.
inline MemberRow Member(const std::string& id, const std::string& room) {
  MemberRow member;
  member.id = id;
  member.room = room;
  member.name = "name of " + id;
  member.token_hash = "hash-" + id;
  member.joined = 1767323046;
  return member;
}

// Output is derived from the line, e.g. "2d6" gives "output of 2d6"; seq, secret, text and ref
// keep their defaults.
inline EventRow Line(const std::string& room, const std::string& member,
                     const std::string& line) {
  EventRow event;
  event.room = room;
  event.kind = EventRow::Kind::kLine;
  event.member = member;
  event.line = line;
  event.output = "output of " + line;
  event.time = 1767323047;
  return event;
}

// Only member and start_time are set.
inline RunRow RunOf(const std::string& member) {
  RunRow run;
  run.member = member;
  run.start_time = 1767323048;
  return run;
}

// Rows as text, so that a failed comparison shows every field.
inline std::string Dump(const RoomRow& r) {
  // Fields joined by "|", numbers and flags through std::to_string.
  return r.id + "|" + r.name + "|" + r.gm_token_hash + "|" +
         r.invite_token_hash + "|" + std::to_string(r.closed) + "|" +
         std::to_string(r.created);
}
inline std::string Dump(const MemberRow& m) {
  return m.id + "|" + m.room + "|" + m.name + "|" + m.token_hash + "|" +
         std::to_string(m.removed) + "|" + std::to_string(m.joined);
}
inline std::string Dump(const EventRow& e) {
  // Starts with "room#seq" and writes kind as its integer value.
  return e.room + "#" + std::to_string(e.seq) + "|" +
         std::to_string(static_cast<int>(e.kind)) + "|" + e.member + "|" +
         std::to_string(e.secret) + "|" + e.line + "|" + e.output + "|" +
         std::to_string(e.output_cut) + "|" + e.text + "|" +
         std::to_string(e.ref) + "|" + std::to_string(e.time);
}

inline int64_t AppendTo(TableStore& store, EventRow event,
                        const TableStore::Change& change = {}) {
  // Append gets a pointer to this local copy, so any change it makes to the event stays here; the
  // caller's row is untouched.
  return store.Append(&event, change);
}

// In the order the events are given.
inline std::vector<int64_t> Seqs(const std::vector<EventRow>& events) {
  std::vector<int64_t> seqs;
  for (const EventRow& e : events) seqs.push_back(e.seq);
  return seqs;
}

}  // namespace table_rows
}  // namespace nuruka

#endif  // NURUKA_TESTING_TABLE_ROWS_H_
