// Server: nuruka-table's HTTP and WebSocket front (doc/table-api.md), on
// Boost.Beast, in the shape of Beast's "websocket chat multi" example: a
// listener (here), an HTTP session per connection (http_session.h) that
// hands API calls to the routes (api_routes.h), a WebSocket session per
// room client with its own bounded send queue (ws_session.h), and one
// shared state, the rooms' hub (room_hub.h), on the engine thread.
//
// Threads.  The network threads only move bytes.  Every call into the
// RoomService, and so every roll, runs on one engine thread
// (engine_loop.h), in the order the calls arrive: a huge roll in one room
// delays the next calls into the rooms (the rooms' work cap bounds any one
// line) but never another room's sockets, pings or page files.  The engine
// runs what is queued in batches, one transaction of the rooms each, and
// sends nothing of a batch before it is committed; the hub is touched only
// on the engine thread, which keeps each room's events in seq order.
//
// What a client can make the server hold is bounded: connections
// (max_connections), a request's head and body (kMaxBodyBytes), a
// WebSocket message (kMaxFrameBytes), one message of a client's in the
// engine's queue at a time (the next is read once the last is answered),
// and a session's send queue (past max_queue_messages or max_queue_bytes,
// or a message not written within write_timeout, the session is closed;
// the client reconnects and catches up with "after").  Catching up is
// paged: the next page is fetched only once the session has sent the last.
//
// Tokens never appear in what the server prints.
#ifndef NURUKA_TABLE_SERVER_H_
#define NURUKA_TABLE_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "table/store/store.h"

namespace nuruka {

class RoomService;

struct ServerOptions {
  std::string host = "127.0.0.1";  // an address, not a name
  uint16_t port = 8018;            // 0: any free port (see Server::port)
  std::string page_dir;            // static files served at /; "" for none
  // The Origin that may open a room's WebSocket, as "https://dice.example";
  // "" allows http:// or https:// and the request's own Host.
  std::string origin;
  int network_threads = 2;
  // Connections open at once, HTTP and WebSocket; past it a new one is
  // answered 503 and closed.
  int max_connections = 2000;
  // Per WebSocket session; more than a page of events (16, paging.h) and
  // the messages that may come beside it.
  std::size_t max_queue_messages = 256;
  // Per WebSocket session, beside the page that may pass it (paging.h).
  std::size_t max_queue_bytes = 1024 * 1024;
  std::chrono::seconds hello_timeout{10};
  // A request being read or an answer being written.
  std::chrono::seconds http_timeout{30};
  // A kept-alive HTTP connection waiting for its next request.
  std::chrono::seconds http_idle_timeout{15};
  // One WebSocket message being written: a client that stops reading is
  // closed after this (it comes back with "after").
  std::chrono::seconds write_timeout{20};
  // A WebSocket that has sent nothing, pongs included, for this long is
  // closed; it is pinged at half of it.
  std::chrono::seconds idle_timeout{300};
  // SO_SNDBUF of a WebSocket, in bytes; 0 leaves it to the kernel, which
  // grows it to megabytes for a client that reads fast.
  int socket_send_buffer = 0;
  // Group commit: the engine thread runs at most this many jobs, for at
  // most this long, in one transaction of the rooms.
  std::size_t batch_jobs = 256;
  std::chrono::microseconds batch_time{5000};
  // Several processes sharing the store: the leases of the runs held here
  // are renewed this often (0: the store is this process's alone).
  std::chrono::milliseconds lease_renewal{0};
  // Lines are broadcast as they come, neither rolled nor stored: only for
  // measuring the network side (bench/table_load.sh), never for play
  // (broadcast_only_hub.h).
  bool bench_broadcast_only = false;
};

class Server {
 public:
  // `rooms` must outlive the server; it is called from the engine thread
  // only.
  Server(RoomService* rooms, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens.  On failure returns false and sets *error.
  bool Listen(std::string* error);

  // The port listened on, once Listen has succeeded.
  uint16_t port() const;

  // Serves until Stop() or SIGINT or SIGTERM; returns once every thread has
  // ended.  A line being run when the stop comes is finished first (it was
  // committed or not; either way the store is whole).
  void Run();

  // Thread-safe.
  void Stop();

  // Thread-safe: what another process sharing the store did (the listener
  // of pg_listener.h calls these).  It appended `room`'s event `seq`; it
  // asks for `member`'s run; what it did may have gone unheard.
  void Heard(const std::string& room, int64_t seq, EventRow::Kind kind);
  void Release(const std::string& member);
  void Forget();
  // Who is connected to `room` at another process, `from`.
  void HeardPresence(const std::string& from, const std::string& room,
                     bool game_master, std::vector<std::string> members);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_SERVER_H_
