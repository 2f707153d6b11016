/*
 * Maps each refusal to its API code, its HTTP status, its sentence and, for some, the limit that
 * was hit. kRefusals is indexed by the enum's value, and a compile-time check enforces that. RowOf
 * falls back to a fixed row for an out-of-range value, so every lookup returns a row. BoundOf
 * builds the numbers an error message may carry from the server's limits.
 */
#include "table/refusals.h"

#include <cstddef>
#include <limits>
#include <type_traits>

namespace nuruka {
namespace {

// A bound as the JSON number a client reads.
template <class T>
constexpr int64_t Number(T n) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  // An unsigned limit above INT64_MAX is clamped to INT64_MAX, because the bound is sent as a
  // signed JSON number; a signed limit is cast as it is.
  if constexpr (std::is_unsigned_v<T>) {
    if (n > static_cast<uint64_t>(kMost)) return kMost;
  }
  return static_cast<int64_t>(n);
}

}  // namespace

// In the order of the enum (RowsInOrder below).
constexpr std::array<RefusalRow, kRefusalCount> kRefusals = {{
    {Refusal::kOk, "ok", 200, "Done.", nullptr},
    {Refusal::kNoSuchRoom, "no_such_room", 404, "There is no such room.",
     nullptr},
    {Refusal::kBadToken, "bad_token", 401,
     "The token is not valid for this room.", nullptr},
    {Refusal::kNotGameMaster, "not_game_master", 403,
     "Only the game master may do that.", nullptr},
    {Refusal::kRoomClosed, "room_closed", 409, "The room is closed.", nullptr},
    {Refusal::kTooManyRooms, "too_many_rooms", 403,
     "The server holds as many rooms as it may.",
     [](const TableLimits& l) { return Number(l.max_rooms); }},
    {Refusal::kTooManyMembers, "too_many_members", 403,
     "The room holds as many members as it may.",
     [](const TableLimits& l) { return Number(l.max_members); }},
    {Refusal::kBadName, "bad_name", 400,
     "A name is UTF-8 without control characters, neither empty nor longer "
     "than the server allows, and not the name of another member.",
     [](const TableLimits& l) { return Number(l.max_name_bytes); }},
    {Refusal::kBadClientSeed, "bad_client_seed", 400,
     "A client seed is UTF-8 without control characters, neither empty nor "
     "longer than the server allows.",
     [](const TableLimits& l) {
       // Each limit lambda captures nothing, so it converts to the row's plain function pointer;
       // rows without a limit hold nullptr.
       return Number(l.max_client_seed_bytes);
     }},
    {Refusal::kBadLine, "bad_line", 400,
     "The line is too long, holds a control character, or holds a character "
     "that Shift-JIS cannot hold.",
     [](const TableLimits& l) { return Number(l.max_line_bytes); }},
    {Refusal::kRateLimited, "rate_limited", 429,
     "Too many lines in a short time: wait a few seconds.",
     [](const TableLimits& l) { return Number(l.lines_per_window); }},
    {Refusal::kTooMuchWork, "too_much_work", 400,
     "The line asks for too much at once: it would roll more dice than a "
     "line may, counting every line a replay may run.",
     [](const TableLimits& l) { return Number(l.max_line_work); }},
    {Refusal::kFilesFull, "files_full", 507,
     "Your files (play logs, Locked.dat, memory files) are full: no more "
     "lines can be run.",
     [](const TableLimits& l) { return Number(l.max_files_bytes); }},
    {Refusal::kNoSuchEvent, "no_such_event", 404,
     "There is no such secret line.", nullptr},
    {Refusal::kNoSuchMember, "no_such_member", 404, "There is no such member.",
     nullptr},
    {Refusal::kStoreFailed, "store_failed", 500,
     "The server could not save this: nothing was done.", nullptr},
    {Refusal::kRunBusy, "run_busy", 503,
     "Your run is busy on another server: nothing was done; try again.",
     nullptr},
}};

namespace {

// A row left out would be all zeros: kOk's value in a later place.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRefusals.size(); ++i) {
    // Comparing each row's own refusal with its index catches a row out of order as well as one
    // left out.
    if (static_cast<std::size_t>(kRefusals[i].refusal) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "one row for each refusal, in the enum's order");

// For a value outside the enum, which nothing makes.
constexpr RefusalRow kUnknown = {Refusal::kStoreFailed, "unknown", 500,
                                 "Refused.", nullptr};

const RefusalRow& RowOf(Refusal r) {
  const auto i = static_cast<std::size_t>(r);
  // An index at or past the table's size gets kUnknown, with code "unknown" and status 500,
  // instead of a read past the array's end.
  return i < kRefusals.size() ? kRefusals[i] : kUnknown;
}

}  // namespace

const char* RefusalCode(Refusal r) { return RowOf(r).code; }

const char* RefusalMessage(Refusal r) { return RowOf(r).words; }

int RefusalHttpStatus(Refusal r) { return RowOf(r).http_status; }

RefusalBound BoundOf(Refusal r, const TableLimits& limits) {
  RefusalBound bound;
  const RefusalRow& row = RowOf(r);
  // Only rows with a limit function fill `limit`, and only kRateLimited also gets window_seconds.
  // retry_after is never set here, so it stays absent unless a caller fills it in.
  if (row.limit != nullptr) bound.limit = row.limit(limits);
  if (r == Refusal::kRateLimited) bound.window_seconds = limits.window_seconds;
  return bound;
}

}  // namespace nuruka
