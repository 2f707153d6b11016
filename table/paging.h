// How a client that is behind is sent the room's events: a page at a time,
// the next only once the last has been written, so that a client that
// reads slowly costs the server one page of memory, never the room's
// history.  The hub cuts the pages (room_hub.cc); a session's send queue
// may pass its bound by one page, since pages come whole (ws_session.cc).
// doc/table-api.md and ServerOptions::max_queue_messages give the figures.
#ifndef NURUKA_TABLE_PAGING_H_
#define NURUKA_TABLE_PAGING_H_

#include <cstddef>

namespace nuruka {

// At most this many events in a page, and no more once this many bytes are
// in it (one event may pass it: the rooms cap one line's output).
constexpr int kPageEvents = 16;
constexpr std::size_t kPageBytes = 256 * 1024;

}  // namespace nuruka

#endif  // NURUKA_TABLE_PAGING_H_
