// The export of a room (fair/export.h, doc/fair-dice.md), built from what
// the store committed: every event with its chain hashes, every fair run
// with its seeds (those that may still roll kept secret), lines and
// outputs, and the head signed with the server's key.  The export is what
// anyone can check, so nothing of it comes from memory.
//
// Tested by room_server_export_test.cc and shared_store_export_test.cc,
// which verify what it builds (verify/verify.h).
#ifndef NURUKA_TABLE_ROOM_EXPORT_H_
#define NURUKA_TABLE_ROOM_EXPORT_H_

#include <cstdint>
#include <vector>

#include "fair/export.h"
#include "fair/server_key.h"
#include "table/store/store.h"

namespace nuruka {

// Builds `room`'s export into *out; `members` (removed ones too) name the
// events, `output_cap` is the most bytes of output a line event carries.
// `key` signs the head; null (tests): not signed.  false if the store
// failed.
bool BuildRoomExport(TableStore* store, const RoomRow& room,
                     const std::vector<MemberRow>& members,
                     int64_t output_cap, const fair::ServerKey* key,
                     fair::Export* out);

}  // namespace nuruka

#endif  // NURUKA_TABLE_ROOM_EXPORT_H_
