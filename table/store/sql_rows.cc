// Tested by every_store_test.cc.
#include "table/store/sql_rows.h"

#include <algorithm>

namespace nuruka {

// Reads the columns in the order NURUKA_ROOM_COLUMNS lists them, so a query must select exactly
// that list. Any nonzero integer in `closed` counts as closed.
RoomRow RoomFrom(const SqlRow& row) {
  RoomRow room;
  room.id = row.Bytes(0);
  room.name = row.Bytes(1);
  room.gm_token_hash = row.Bytes(2);
  room.invite_token_hash = row.Bytes(3);
  room.closed = row.Int(4) != 0;
  room.created = row.Int(5);
  return room;
}

MemberRow MemberFrom(const SqlRow& row) {
  MemberRow member;
  member.id = row.Bytes(0);
  member.room = row.Bytes(1);
  member.name = row.Bytes(2);
  member.token_hash = row.Bytes(3);
  member.removed = row.Int(4) != 0;
  member.joined = row.Int(5);
  member.client_seed = row.Bytes(6);
  // The sequence number is read before column 7 because it decides whether column 7 is read at
  // all.
  member.next_commit_seq = row.Int(8);
  // A member without a next seed has none stored: left zero.
  if (member.next_commit_seq != 0) {
    // FromBytes's result is not checked here. A stored seed that is not 32 bytes leaves
    // next_server_seed as it was constructed.
    FromBytes(row.Bytes(7), &member.next_server_seed);
  }
  return member;
}

EventRow EventFrom(const SqlRow& row) {
  EventRow event;
  event.room = row.Bytes(0);
  event.seq = row.Int(1);
  event.kind = EventKindOf(row.Bytes(2));
  event.member = row.Bytes(3);
  event.secret = row.Int(4) != 0;
  event.line = row.Bytes(5);
  event.output = row.Bytes(6);
  event.output_cut = row.Int(7) != 0;
  event.text = row.Bytes(8);
  event.ref = row.Int(9);
  event.time = row.Int(10);
  event.run = row.Int(11);
  event.commitment = row.Bytes(12);
  event.client_seed = row.Bytes(13);
  event.server_seed = row.Bytes(14);
  // Left zero if missing: only a database from before the chain, being
  // upgraded, has none, and the chain check of an export shows it.
  FromBytes(row.Bytes(15), &event.prev);
  // Like prev, a hash whose stored size is not 32 bytes leaves the field as constructed.
  FromBytes(row.Bytes(16), &event.hash);
  event.salt = row.Bytes(17);
  event.files = row.Bytes(18);
  return event;
}

RunRow RunFrom(const SqlRow& row) {
  RunRow run;
  run.id = row.Int(0);
  run.member = row.Bytes(1);
  run.start_time = row.Int(2);
  run.ended = row.Int(3) != 0;
  run.play_log = row.Bytes(4);
  run.start_output = row.Bytes(5);
  return run;
}

// Returns a view over the array's own 32 bytes, not a copy. For example,
// SqlBytes{AsBytes(seed.server_seed)} stays valid only while `seed` lives, which covers the Run
// call it is bound for.
std::string_view AsBytes(const fair::Bytes32& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()),
                          bytes.size());
}

bool FromBytes(const std::string& stored, fair::Bytes32* bytes) {
  if (stored.size() != bytes->size()) return false;
  // The size check above is what keeps std::copy inside the array. A 31-byte string returns false
  // before anything is written.
  std::copy(stored.begin(), stored.end(), bytes->begin());
  return true;
}

}  // namespace nuruka
