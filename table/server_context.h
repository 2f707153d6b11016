// What the room server's sessions share: its options, the engine thread's
// queue, the hub, and the count of open connections.  Owned by Server;
// every pointer outlives the sessions.
#ifndef NURUKA_TABLE_SERVER_CONTEXT_H_
#define NURUKA_TABLE_SERVER_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "table/server.h"

namespace nuruka {
namespace server_internal {

class ApiRoutes;
class EngineLoop;
class RoomHub;

// The cap on open connections (ServerOptions::max_connections): a
// connection holds a Slot from accept until its socket is gone, whether it
// stays HTTP or becomes a WebSocket.  Each slot is numbered, never twice
// while the server runs: the number names the connection (a WebSocket's
// ClientId, client_link.h).  Thread-safe.
class ConnectionLimit {
 public:
  class Slot {
   public:
    Slot(ConnectionLimit* limit, uint64_t id) : limit_(limit), id_(id) {}
    ~Slot() { limit_->open_.fetch_sub(1); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    uint64_t id() const { return id_; }

   private:
    ConnectionLimit* limit_;
    const uint64_t id_;
  };

  explicit ConnectionLimit(int max) : max_(max) {}

  // A slot for a new connection, or null when `max` are open already.
  std::unique_ptr<Slot> Take() {
    if (open_.fetch_add(1) >= max_) {
      open_.fetch_sub(1);
      return nullptr;
    }
    return std::make_unique<Slot>(this, taken_.fetch_add(1) + 1);
  }

 private:
  const int max_;
  std::atomic<int> open_{0};
  std::atomic<uint64_t> taken_{0};
};

struct ServerContext {
  const ServerOptions* options;
  EngineLoop* engine;
  RoomHub* hub;
  ApiRoutes* api;
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_SERVER_CONTEXT_H_
