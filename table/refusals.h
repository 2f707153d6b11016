// Why the rooms refuse a call, and what the server tells the client of it:
// a code, one English sentence, an HTTP status, and the configured bound the
// refusal is about, if it is about one (doc/table-api.md, "Errors").
//
// The sentences state no number that the server's options set: a client
// reads that from the bound, so that it never hard-codes the options.
//
// Tested by refusals_test.cc.
#ifndef NURUKA_TABLE_REFUSALS_H_
#define NURUKA_TABLE_REFUSALS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "table/table_limits.h"

namespace nuruka {

// Why a call was refused; kOk when it was not.
enum class Refusal {
  kOk,
  kNoSuchRoom,
  kBadToken,        // unknown, removed, or for another room
  kNotGameMaster,
  kRoomClosed,
  kTooManyRooms,
  kTooManyMembers,
  kBadName,         // empty, too long, or not UTF-8
  kBadClientSeed,   // empty, too long, or not UTF-8
  kBadLine,         // too long, or a character CP932 cannot hold
  kRateLimited,
  kTooMuchWork,     // the line would roll more than a line may
  kFilesFull,       // the member's files would pass max_files_bytes
  kNoSuchEvent,     // reveal of something that is no secret line
  kNoSuchMember,
  kStoreFailed,
  kRunBusy,         // the member's run is another process's for now
  // kRunBusy is the last: kRefusalCount below counts to it.
};

const char* RefusalCode(Refusal r);     // "bad_token", ...
const char* RefusalMessage(Refusal r);  // one English sentence
int RefusalHttpStatus(Refusal r);       // 404, ...; 200 for kOk

// What the functions above read: one row a refusal.
struct RefusalRow {
  Refusal refusal;
  const char* code;
  int http_status;
  const char* words;
  // The option the refusal is about, or null.
  int64_t (*limit)(const TableLimits&);
};

// Every refusal, kOk first, in the order of the enum.
inline constexpr std::size_t kRefusalCount =
    static_cast<std::size_t>(Refusal::kRunBusy) + 1;
extern const std::array<RefusalRow, kRefusalCount> kRefusals;

// The numbers a refusal carries beside its words; each is absent when the
// refusal has none.
struct RefusalBound {
  // The bound that was reached, as configured (TableLimits): bytes of a
  // name, a client seed, a line or a member's files; members of a room;
  // rooms; lines in a window; the work of one line.
  std::optional<int64_t> limit;
  // kRateLimited: the seconds in which `limit` lines may be sent, and those
  // until the member's next line is taken.
  std::optional<int64_t> window_seconds;
  std::optional<int64_t> retry_after;
};

// The bound `r` is about under `limits`.  retry_after is left to the
// caller, who knows the member's lines (RoomService::Bound).
RefusalBound BoundOf(Refusal r, const TableLimits& limits);

}  // namespace nuruka

#endif  // NURUKA_TABLE_REFUSALS_H_
