// The rows of store.h as every dialect's queries read them: the columns
// each query selects, in order, and the readers of those columns; and how
// a hash or seed is kept (32 bytes).
#ifndef NURUKA_TABLE_STORE_SQL_ROWS_H_
#define NURUKA_TABLE_STORE_SQL_ROWS_H_

#include <string>
#include <string_view>

#include "fair/fair.h"
#include "table/store/sql_connection.h"
#include "table/store/store.h"

// The columns that RoomFrom, MemberFrom, EventFrom and RunFrom read, in
// their order: "SELECT " NURUKA_ROOM_COLUMNS " FROM rooms ...".
#define NURUKA_ROOM_COLUMNS \
  "id, name, gm_token_hash, invite_token_hash, closed, created"
#define NURUKA_MEMBER_COLUMNS                                        \
  "id, room, name, token_hash, removed, joined, client_seed,"       \
  " next_server_seed, next_commit_seq"
#define NURUKA_EVENT_COLUMNS                                         \
  "room, seq, kind, member, secret, line, output, output_cut, text," \
  " ref, time, run, commitment, client_seed, server_seed, prev, hash," \
  " salt, files"
#define NURUKA_RUN_COLUMNS \
  "runs.id, runs.member, runs.start_time, runs.ended, runs.play_log," \
  " runs.start_output"

namespace nuruka {

RoomRow RoomFrom(const SqlRow& row);
MemberRow MemberFrom(const SqlRow& row);
EventRow EventFrom(const SqlRow& row);
// Without its seeds, lines and files (SqlStore::ReadRunParts).
RunRow RunFrom(const SqlRow& row);

// A hash or seed as the bytes bound and read back.
std::string_view AsBytes(const fair::Bytes32& bytes);
// False, leaving *bytes, unless `stored` is 32 bytes.
bool FromBytes(const std::string& stored, fair::Bytes32* bytes);

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQL_ROWS_H_
