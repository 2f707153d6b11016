// TableLimits: the bounds on everything a caller can make nuruka-table hold
// or do.  The rooms (room_service.h) keep within them, and a refusal that is
// about one tells the client its number (refusals.h), so that no client
// needs to know the server's options.
#ifndef NURUKA_TABLE_TABLE_LIMITS_H_
#define NURUKA_TABLE_TABLE_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace nuruka {

struct TableLimits {
  int64_t max_rooms = 1000;
  int max_members = 50;             // per room, the GM not counted
  std::size_t max_name_bytes = 64;  // UTF-8, room and member names
  std::size_t max_client_seed_bytes = 64;  // UTF-8
  std::size_t max_line_bytes = 1024;  // UTF-8 as sent; nuruka cuts at 255
  std::size_t max_output_bytes = 64 * 1024;  // of one line, as broadcast
  std::size_t max_files_bytes = 16 * 1024 * 1024;  // a member's files
  int lines_per_window = 20;        // per member, rate limit
  int64_t window_seconds = 10;
  // The work one typed line may ask for: dice rolled, plus one per command
  // (line_work.h).  It bounds the line's time and what it adds to the
  // member's files as well.
  uint64_t max_line_work = 1000000;

  // Memory.  The runs used least recently are dropped past either bound and
  // rebuilt from the store, by replaying their lines, when next used.  A run
  // costs its files plus about 20 KB (the engine's session is 16 KB).
  std::size_t max_runs = 2000;
  std::size_t max_runs_files_bytes = 64 * 1024 * 1024;
  // Each room keeps its last tail_events events (at most tail_bytes) in
  // memory; the tails of all rooms together hold at most tails_bytes, the
  // least recently used dropped first, and a tail unused for
  // tail_idle_seconds is dropped.  Older events are read from the store.
  std::size_t tail_events = 256;
  std::size_t tail_bytes = 256 * 1024;
  std::size_t tails_bytes = 32 * 1024 * 1024;
  int64_t tail_idle_seconds = 600;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_TABLE_LIMITS_H_
